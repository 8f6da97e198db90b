// vitrine-config run as an operator runs it, beside vitrine-device on the same files.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/error_facts.hpp"
#include "test_support/json.hpp"
#include "test_support/program.hpp"
#include "test_support/temp_dir.hpp"

namespace {

using test_support::outcome;
using test_support::run;
using test_support::run_config_tool;

class ConfigToolProgram : public test_support::temp_dir_test {};

// show's output is a configuration the program loads, and show shows it unchanged: the
// configuration in effect is a fixed point, whatever the file left out.
TEST_F(ConfigToolProgram, ShowPrintsWhatTheProgramLoads) {
  // The third file holds a key the tool ignores, so the fixed point is also tried on input that
  // show cannot simply echo.
  const std::vector<std::string> files = {test_support::example_config(),
                                          write_file("empty.json", "{}"),
                                          write_file("misspelt.json", R"({"dispaly": {}})")};
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const outcome shown = run_config_tool({"show", "--config", path});
    // Fatal, because without a successful show there is nothing to feed back below; it ends the
    // whole test, so later files are not tried.
    ASSERT_EQ(shown.status, 0);
    EXPECT_EQ(shown.err, "");
    EXPECT_TRUE(test_support::json(shown.out).is_object());
    EXPECT_EQ(shown.out.find("harbour-lantern-27"), std::string::npos);
    const std::string again = write_file("shown.json", shown.out);
    EXPECT_EQ(run({"--check-config", "--config", again}), test_support::success());
    // Compares the whole outcome, so the second show must again give status 0 and an empty
    // standard error as well as the same text.
    EXPECT_EQ(run_config_tool({"show", "--config", again}), shown);
    // With --strict an ignored key means status 1, so misspelt.json gets through only if show left
    // "dispaly" out.
    EXPECT_EQ(run_config_tool({"check", "--strict", "--config", again}), test_support::success());
  }
}

TEST_F(ConfigToolProgram, CheckNamesIgnoredKeys) {
  const std::string path = write_file("misspelt.json", R"({
  "dispaly": {"layout": "2-up"},
  "display": {"layuot": "2-up", "dither": false}
})");
  // An ignored object is named once, without its members: /dispaly is listed but not
  // /dispaly/layout. The valid /display/dither gives no line.
  const std::string lines = "ignored key: /dispaly\nignored key: /display/layuot\n";
  EXPECT_EQ(run({"--check-config", "--config", path}), test_support::success());
  EXPECT_EQ(run_config_tool({"check", "--config", path}), test_support::success(lines));
  // The same lines move from standard output to standard error, and the status becomes 1.
  EXPECT_EQ(run_config_tool({"check", "--config", path, "--strict"}),
            (outcome{.out = "", .err = lines, .status = 1}));
}

TEST_F(ConfigToolProgram, CheckShowsWhereTheParserStopped) {
  const std::string path =
      write_file("broken.json", "{\n  \"wifi\": {\"interface\": \"wlän0\"\n  \"cache\": {}\n}\n");
  const outcome device = run({"--check-config", "--config", path});
  EXPECT_EQ(device, test_support::failure(test_support::parse_failed("syntax error")));
  EXPECT_EQ(run_config_tool({"check", "--config", path}),
            (outcome{.out = "",
                     .err = device.err + "config JSON parse stopped at line 3, column 3\n",
                     .status = 1}));
  // Only check adds the position; show fails exactly as the device program does.
  EXPECT_EQ(run_config_tool({"show", "--config", path}), device);
}

}  // namespace
