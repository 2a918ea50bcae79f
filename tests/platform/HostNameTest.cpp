/*
 * Tests HostName. prettyHostname pulls the PRETTY_HOSTNAME value out of machine-info text, and
 * computerName reads such a file and falls back to the kernel host name when the file is missing
 * or the value is empty.
 */
#include "platform/HostName.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "support/LibsFakes.h"

namespace {
using libs_test::TempDir;
using libs_test::writeFile;

// The cases cover a bare value, double quotes around an apostrophe, single quotes around non-ASCII
// text, escaped quotes, a commented-out key and empty input.
TEST(HostName, PrettyHostnameTable) {
  struct Case {
    const char* text;
    const char* pretty;
  } cases[] = {
      {"PRETTY_HOSTNAME=Desk\n", "Desk"},
      {"CHASSIS=laptop\nPRETTY_HOSTNAME=\"Alice's ThinkPad\"\n", "Alice's ThinkPad"},
      {"PRETTY_HOSTNAME='山田のPC'\n", "山田のPC"},
      {"PRETTY_HOSTNAME=\"say \\\"hi\\\"\"\n", "say \"hi\""},
      {"# PRETTY_HOSTNAME=x\nCHASSIS=desktop\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HostName::prettyHostname(c.text), c.pretty) << c.text;
}

TEST(HostName, FallsBackToTheKernelName) {
  TempDir dir;
  char kernel[HOST_NAME_MAX + 1] = {};
  // Passing one byte less than the buffer size keeps a terminating zero, because gethostname need
  // not write one when it truncates.
  ASSERT_EQ(::gethostname(kernel, sizeof(kernel) - 1), 0);
  EXPECT_EQ(HostName::computerName(dir.path() + "/none"), kernel);
  writeFile(dir.path() + "/machine-info", "PRETTY_HOSTNAME=\n");
  EXPECT_EQ(HostName::computerName(dir.path() + "/machine-info"), kernel);
  writeFile(dir.path() + "/machine-info", "PRETTY_HOSTNAME=\"Home Desk\"\n");
  EXPECT_EQ(HostName::computerName(dir.path() + "/machine-info"), "Home Desk");
}

}  // namespace
