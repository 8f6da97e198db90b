#include <cstdio>
#include <string>
#include <utility>

#include "vitrine/app.hpp"

int main(int argc, char** argv) {
  auto options = vitrine::parse_command_line(argc, argv);
  const corvex::result<void> outcome =
      options ? vitrine::run(std::move(*options)) : corvex::fail(std::move(options).error());
  if (outcome) return 0;

  std::string line = outcome.error().describe();
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  return 1;
}
