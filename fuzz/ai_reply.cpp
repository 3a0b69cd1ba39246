// An AI service's answer in each of the three dialects: the text is
// extracted and sanitised, or the answer is refused with an error that
// never carries the API key.
#include <stdexcept>
#include <string>

#include "common/json.h"
#include "support/fuzz_support.h"
#include "vexel/ai/ai_client.h"

namespace {

constexpr const char* API_KEY = "sk-fuzz-0123456789abcdef";

vexel::AIClient client_for(const char* api_format) {
  vexel::AIConfig config;
  config.base_url = "http://127.0.0.1:9/v1";
  config.model = "m";
  config.api_key = API_KEY;
  config.api_format = api_format;
  return vexel::AIClient(config);
}

void check_no_key(const std::string& text) {
  if (text.find(API_KEY) != std::string::npos) throw std::logic_error("the API key leaked into a message");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(fuzzing::as_text(data, size));
  vexel::_sanitize_output(body);
  static const vexel::AIClient clients[] = {client_for("completions"), client_for("responses"),
                                            client_for("anthropic")};
  for (const vexel::AIClient& client : clients) {
    check_no_key(client._format_http_error(500, body));
    const auto answer = jsonx::parse(body);
    if (!answer) continue;
    try {
      vexel::_sanitize_output(client._extract_text(*answer));
    } catch (const std::runtime_error& e) {
      check_no_key(e.what());
    }
  }
  return 0;
}
