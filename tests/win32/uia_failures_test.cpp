// What a failed UI Automation call becomes: every answer a vanished
// element, window or program gives is "element gone" (its branch ends, the
// search goes on), time-outs are worth a retry, and a call the client lacks
// says so.
#include <gtest/gtest.h>

#include "platform/uia.h"
#include "platform/win32/uia_failures.h"

namespace {

using platform::win32::fail_uia_call;

template <typename Expected>
bool throws_as(unsigned long code) {
  try {
    fail_uia_call(static_cast<HRESULT>(code), "test");
  } catch (const Expected&) {
    return true;
  } catch (...) {
  }
  return false;
}

TEST(UiaFailures, EachAnswerBecomesTheErrorItsCallersHandle) {
  const unsigned long gone[] = {0x80040201, 0x80004005, 0x80070578, 0x800401FD, 0x80010108,
                                0x80010007, 0x80010012, 0x800706BA, 0x800706BE, 0x800706BF};
  for (unsigned long code : gone) EXPECT_TRUE(throws_as<uia::ElementNotAvailable>(code)) << std::hex << code;
  for (unsigned long code : {0x80131505ul, 0x8001011Ful}) {
    EXPECT_TRUE(throws_as<uia::Timeout>(code)) << std::hex << code;
    EXPECT_FALSE(throws_as<uia::ElementNotAvailable>(code)) << std::hex << code;
  }
  EXPECT_TRUE(throws_as<uia::NotImplemented>(0x80004001));
  // Anything else is a plain failure, not taken for a vanished element.
  EXPECT_FALSE(throws_as<uia::ElementNotAvailable>(0x80070005));
  EXPECT_TRUE(throws_as<uia::Error>(0x80070005));
}

}  // namespace
