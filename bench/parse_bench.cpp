// The configuration reader against Boost.JSON's parser on the same documents: the parse
// alone, the reading of an already parsed document, both together, and the whole file load
// against the floor's read-and-parse.
//
// usage: vitrine-parse-bench [benchmark flags] CONFIG.json...
// Each file gives one set of cases, named after the file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "corvex/read_file.hpp"
#include "vitrine/config.hpp"

namespace {

struct document {
  std::string name;
  std::string path;
  std::string text;
  boost::json::value value;
};

void json_parse(benchmark::State& state, const document* doc) {
  for (auto _ : state) {
    boost::system::error_code ec;
    boost::json::value value = boost::json::parse(doc->text, ec);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc->text.size()));
}

void parse_config(benchmark::State& state, const document* doc) {
  for (auto _ : state) {
    auto configuration = vitrine::parse_config(doc->value);
    if (!configuration) state.SkipWithError("the document is not a valid configuration");
    benchmark::DoNotOptimize(configuration);
  }
}

void json_parse_and_parse_config(benchmark::State& state, const document* doc) {
  for (auto _ : state) {
    boost::system::error_code ec;
    const boost::json::value value = boost::json::parse(doc->text, ec);
    auto configuration = vitrine::parse_config(value);
    if (!configuration) state.SkipWithError("the document is not a valid configuration");
    benchmark::DoNotOptimize(configuration);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc->text.size()));
}

void read_and_json_parse(benchmark::State& state, const document* doc) {
  for (auto _ : state) {
    const auto text = corvex::read_file(doc->path);
    if (!text) {
      state.SkipWithError("the file could not be read");
      break;
    }
    boost::system::error_code ec;
    boost::json::value value = boost::json::parse(*text, ec);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc->text.size()));
}

void load_config(benchmark::State& state, const document* doc) {
  for (auto _ : state) {
    auto configuration = vitrine::load_config(doc->path);
    if (!configuration) state.SkipWithError("the file is not a valid configuration");
    benchmark::DoNotOptimize(configuration);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc->text.size()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc < 2) {
    std::fputs("usage: vitrine-parse-bench [benchmark flags] CONFIG.json...\n", stderr);
    return 2;
  }

  // The cases point into this list, which therefore never grows after they are registered.
  std::vector<document> documents(static_cast<std::size_t>(argc - 1));
  for (int index = 1; index < argc; ++index) {
    document& doc = documents[static_cast<std::size_t>(index - 1)];
    doc.path = argv[index];
    doc.name = std::filesystem::path(doc.path).stem().string();
    auto text = corvex::read_file(doc.path);
    if (!text) {
      std::fprintf(stderr, "vitrine-parse-bench: cannot read %s\n", argv[index]);
      return 1;
    }
    doc.text = std::move(*text);
    boost::system::error_code ec;
    doc.value = boost::json::parse(doc.text, ec);
    if (ec) {
      std::fprintf(stderr, "vitrine-parse-bench: %s: %s\n", argv[index], ec.message().c_str());
      return 1;
    }
    if (!vitrine::parse_config(doc.value)) {
      std::fprintf(stderr, "vitrine-parse-bench: %s is not a valid configuration\n", argv[index]);
      return 1;
    }
  }

  struct bench_case {
    const char* name;
    void (*function)(benchmark::State&, const document*);
  };
  static constexpr bench_case cases[] = {
      {"json_parse", json_parse},
      {"parse_config", parse_config},
      {"json_parse+parse_config", json_parse_and_parse_config},
      {"read+json_parse", read_and_json_parse},
      {"load_config", load_config},
  };
  for (const document& doc : documents) {
    for (const bench_case& c : cases) {
      const std::string name = std::string(c.name) + "/" + doc.name;
      benchmark::RegisterBenchmark(name.c_str(), c.function, &doc)->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
