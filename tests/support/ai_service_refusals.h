#pragma once
// How the common AI services refuse a request they do not accept, so the
// test AI service can answer like each of them: OpenAI and Azure OpenAI
// refuse members they do not know (HTTP 400), Anthropic's messages
// interface and servers with strict chat templates refuse a conversation
// that does not begin with the user or where two turns of one role follow
// each other.
#include <optional>

#include "support/control_plane.h"

namespace testsupport {

enum class AIServiceKind {
  lenient,          // accepts any request (the default)
  openai,           // chat completions and responses
  azure_openai,     // chat completions, its own error form
  anthropic,        // messages
  strict_template,  // an OpenAI-compatible server whose chat template insists on alternation
};

const char* service_name(AIServiceKind kind);

// The service's refusal of the request, or nothing when it would accept it.
std::optional<Reply> refusal(AIServiceKind kind, const RecordedRequest& request);

}  // namespace testsupport
