#include "corvex/read_file.hpp"

#include <malloc.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/parser.hpp>
#include <boost/json/serialize.hpp>

#include "corvex/config.hpp"
#include "corvex/json_config.hpp"
#include "test_support/address_space.hpp"
#include "test_support/error_facts.hpp"
#include "test_support/fifo.hpp"
#include "test_support/temp_dir.hpp"

namespace {

namespace json_config = corvex::json_config;
using test_support::facts_of;
using test_support::reader_facts;

constexpr json_config::options opts{
    .category = "test.readers", .invalid_code = 11, .not_found_code = 12};

// A valid document of about 200 KiB: many times the first read of a file whose size is not
// known in advance, so that reading it must grow the text several times.
std::string large_document() {
  return R"({"padding": ")" + std::string(200 << 10, 'p') + R"(", "last": 1})";
}

// A fresh folder per test (see test_support::temp_dir_test).
class ReadFile : public test_support::temp_dir_test {};

TEST_F(ReadFile, FifoWithoutWriterReadsAsEmptyAtOnce) {
  const std::string path = make_fifo("fifo");
  const auto start = std::chrono::steady_clock::now();
  const auto text = corvex::read_file(path);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "");

  const auto loaded = json_config::load_value(path, opts);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(facts_of(loaded.error()), reader_facts("test.readers", "incomplete JSON", 11));
}

TEST_F(ReadFile, FifoWithWriterIsReadToItsEnd) {
  const std::string path = make_fifo("fifo");
  const std::string document = large_document();
  const auto text = [&] {
    const test_support::fifo_writer writer(path, document);
    return corvex::read_file(path);
  }();
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, document);
}

TEST_F(ReadFile, LoadValueGrowsTheTextOfAFifo) {
  const std::string path = make_fifo("fifo");
  const auto loaded = [&] {
    const test_support::fifo_writer writer(path, large_document());
    return json_config::load_value(path, opts);
  }();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  const boost::json::object* root = loaded->if_object();
  ASSERT_NE(root, nullptr);
  const boost::json::value* padding = root->if_contains("padding");
  ASSERT_NE(padding, nullptr);
  ASSERT_TRUE(padding->is_string());
  EXPECT_EQ(padding->get_string().size(), std::size_t{200} << 10);
  EXPECT_NE(root->if_contains("last"), nullptr);
}

// Memory runs out at once for a file whose size is far beyond it, and a size beyond what a
// string can hold is no different: each loader reports the file as one it cannot load, in its
// own category and with its own code.
TEST_F(ReadFile, FileTooLargeForMemory) {
  for (const test_support::too_large_size& row : test_support::too_large_sizes()) {
    SCOPED_TRACE(row.name);
    const std::string path = too_large_file(row);
    if (path.empty()) continue;
    const test_support::address_space_limit bound(std::uint64_t{16} << 30);

    const auto text = corvex::read_file(path);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error(), corvex::file_failure::too_large);

    const auto value = json_config::load_value(path, opts);
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(facts_of(value.error()),
              reader_facts("test.readers", "config file is too large to load", 12));

    const auto foundation = corvex::load_config(path);
    ASSERT_FALSE(foundation.has_value());
    EXPECT_EQ(facts_of(foundation.error()),
              reader_facts("corvex.config", "config file is too large to load", 1));
  }
}

// A regular file is read into one buffer of its size and a byte, which lets the read see the end
// without growing it: with room for about one and a half copies of the file, a reader that
// grows (or over-sizes) its buffer runs out of memory where this one does not.
TEST_F(ReadFile, RegularFileNeedsOneBufferOfItsSize) {
  const std::string unavailable = test_support::address_space_bound_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  constexpr std::uint64_t mib = std::uint64_t{1} << 20;
  const std::pair<const char*, std::uint64_t> rows[] = {
      {"a power of two", 64 * mib},
      {"one byte less", 64 * mib - 1},
  };
  for (const auto& [name, size] : rows) {
    SCOPED_TRACE(name);
    const std::string path = sparse_file(name, size);
    ASSERT_FALSE(path.empty()) << "no file system here takes a sparse file of " << size;
    const auto text = [&] {
      const test_support::address_space_limit bound(test_support::address_space_in_use() +
                                                    size * 3 / 2);
      return corvex::read_file(path);
    }();
    ASSERT_TRUE(text.has_value()) << "a file of " << size << " bytes did not fit in one buffer";
    EXPECT_EQ(text->size(), size);
  }
}

// About `bytes` of JSON in which every kind of token comes at every offset: records of varying
// length holding numbers of every form, strings with escapes, surrogate pairs and characters of
// two to four bytes, keys, literals and nested containers.
std::string varied_records(std::size_t bytes) {
  std::string text = "[";
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    text += i == 0 ? "" : ",";
    text += R"({"id":)" + std::to_string(i * 7919) + R"(,"ratio":-)" + std::to_string(i % 97) +
            ".0123456789e-" + std::to_string(i % 13) + R"(,"text":")" + std::string(i % 11, 'x') +
            R"(\t\"\\\u00e9\ud83d\ude00 é€😀","big":18446744073709551615,)" +
            R"("list":[true,false,null,-9223372036854775808,{"k)" + std::to_string(i % 5) +
            R"(":[]}]})";
  }
  return text + "]";
}

// The parser's own verdict on `text` parsed whole: its error and the bytes it took.
std::pair<boost::system::error_code, std::size_t> whole_text_verdict(std::string_view text) {
  boost::json::parser parser;
  boost::system::error_code ec;
  const std::size_t parsed = parser.write(text.data(), text.size(), ec);
  return {ec, parsed};
}

// A large file's text is parsed a piece at a time. On whatever byte a piece ends, the
// document, or the error and where the parser stopped, is what parsing the text whole gives:
// the text is cut and broken at every offset near a multiple of 64 KiB, which every piece size
// a reader may take is.
TEST_F(ReadFile, LargeFileParsesAsItsWholeText) {
  const std::string text = varied_records(std::size_t{1} << 20);
  const boost::json::value expected = boost::json::parse(text);
  const std::string path = write_file("records.json", text);
  const auto document = corvex::read_json_file(path);
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(document->view(), expected);
  const auto value = corvex::read_json_value(path);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, expected);

  constexpr std::size_t step = std::size_t{64} << 10;
  for (std::size_t boundary = step; boundary < text.size(); boundary += step) {
    for (const std::size_t offset : {boundary - 1, boundary, boundary + 1}) {
      std::string broken = text;
      broken[offset] = '\x01';
      for (const std::string& variant : {text.substr(0, offset), broken}) {
        SCOPED_TRACE(testing::Message()
                     << "at " << offset << (variant == broken ? ", broken" : ", cut"));
        const auto [error, parsed_size] = whole_text_verdict(variant);
        ASSERT_TRUE(error);
        const auto failed = corvex::read_json_file(write_file("records.json", variant));
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error().failure, corvex::file_failure::invalid_json);
        EXPECT_EQ(failed.error().parse_error, error);
        EXPECT_EQ(failed.error().parsed_size, parsed_size);
      }
    }
  }
}

// A text that fits in memory can still be too large to parse: a million keys take several
// times their text as a document. The bound lets the text be read (checked first), not parsed.
TEST_F(ReadFile, MemoryRunsOutWhileParsing) {
  const std::string unavailable = test_support::address_space_bound_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  std::string keys = "{";
  for (int i = 0; i < 1000000; ++i) keys += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":1";
  keys += "}";
  const std::string path = write_file("million-keys.json", keys);
  const auto [read, parsed] = [&] {
    const test_support::address_space_limit bound(test_support::address_space_in_use() +
                                                  keys.size() * 3);
    const bool fits = corvex::read_file(path).has_value();
    return std::pair(fits, corvex::read_json_file(path));
  }();
  ASSERT_TRUE(read) << "the bound leaves too little to read the file";
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().failure, corvex::file_failure::too_large);
}

// read_json_file parses into an arena kept beside the value, so that its value stays whole
// once the reader has returned and after a move; read_json_value (load_value's) and a value
// taken out of a document are ordinary values. A document of many small values outgrows one
// block, and a string or an array larger than a share of a block takes a block of its own.
TEST_F(ReadFile, DocumentsLiveInTheirArena) {
  std::string empty_arrays = "[";
  for (int i = 0; i < 100000; ++i) empty_arrays += "[],";
  empty_arrays += "[]]";
  const std::pair<const char*, std::string> rows[] = {
      {"object of every kind",
       R"({"cache": {"max_bytes": 5, "ratio": 1.5, "on": true, "off": null},
           "list": [-1, 18446744073709551615, "a string longer than any inline one"]})"},
      {"bare number", "42"},
      {"empty arrays, five times their text", empty_arrays},
      {"one long string", large_document()},
      {"strings of a block's share and beyond",
       R"([")" + std::string(8 << 10, 'a') + R"(", ")" + std::string(8 << 10, 'b') + R"(", 1])"},
  };
  for (const auto& [name, text] : rows) {
    SCOPED_TRACE(name);
    const std::string path = write_file("document.json", text);
    const boost::json::value expected = boost::json::parse(text);

    std::optional<corvex::json_document> kept;
    {
      auto document = corvex::read_json_file(path);
      ASSERT_TRUE(document.has_value());
      kept.emplace(std::move(*document));
    }
    EXPECT_EQ(kept->view(), expected) << boost::json::serialize(kept->view());
    EXPECT_TRUE(kept->view().storage().is_deallocate_trivial());

    auto taken = kept->value();
    ASSERT_TRUE(taken.has_value());
    kept.reset();
    EXPECT_EQ(*taken, expected) << boost::json::serialize(*taken);

    auto value = corvex::read_json_value(path);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, expected) << boost::json::serialize(*value);
    for (const boost::json::value* ordinary : {&*taken, &*value}) {
      EXPECT_EQ(ordinary->storage().get(), boost::json::storage_ptr().get());
    }
  }
}

// The ordinary way of taking a value out of a document gives one that outlives it, copies of
// it included, and that can be changed as any other.
TEST_F(ReadFile, ValueTakenOutOfADocumentOutlivesIt) {
  const std::string text = R"({"name": "a string longer than any inline one", "list": [1, 2]})";
  const std::string path = write_file("document.json", text);
  std::optional<boost::json::value> copy;
  {
    auto document = corvex::read_json_file(path);
    ASSERT_TRUE(document.has_value());
    const auto taken = document->value();
    ASSERT_TRUE(taken.has_value());
    copy.emplace(*taken);
  }
  EXPECT_EQ(std::string_view(copy->at("name").as_string()), "a string longer than any inline one");
  EXPECT_EQ(*copy, boost::json::parse(text)) << boost::json::serialize(*copy);
  copy->as_object()["name"] = "another string longer than any inline one";
  EXPECT_EQ(copy->as_object()["name"], "another string longer than any inline one");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator keeps its own count (GCC ships no header that declares it).
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// Bytes the heap holds for the program: what an arena that frees nothing keeps growing.
std::size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// load_value's value is an ordinary value: replacing a member frees the old one, a copy of a
// small part holds only that part, and (below) two threads may copy the same const value at once.
TEST_F(ReadFile, LoadedValueIsAnOrdinaryValue) {
  const std::string small(43, 's');
  const std::string path =
      write_file("large.json", R"({"small": ")" + small + R"(", "padding": ")" +
                                   std::string(std::size_t{8} << 20, 'p') + R"(", "member": "m"})");
  const auto load = [&] {
    auto loaded = json_config::load_value(path, opts);
    EXPECT_TRUE(loaded.has_value()) << loaded.error().message();
    return loaded ? std::move(*loaded) : boost::json::value();
  };
  {
    SCOPED_TRACE("a copy of one small member, the document dropped");
    const std::size_t before = heap_in_use();
    std::optional<boost::json::value> loaded = load();
    const boost::json::value copy = loaded->at("small");
    loaded.reset();
    EXPECT_EQ(copy, boost::json::value(small));
    EXPECT_LT(heap_in_use() - before, std::size_t{1} << 20);
  }
  boost::json::value loaded = load();
  {
    SCOPED_TRACE("200 000 replacements of a member of 1000 bytes");
    const std::string member(1000, 'r');
    const std::size_t before = heap_in_use();
    for (int i = 0; i < 200000; ++i) loaded.as_object()["member"] = member;
    EXPECT_LT(heap_in_use() - before, std::size_t{1} << 20);
  }
}

// Copies from two threads at once allocate wherever the value's storage allocates: a shared
// arena of the value's own would hand both the same bytes.
TEST_F(ReadFile, TwoThreadsCopyTheSameLoadedValue) {
  std::string text = "[";
  for (int i = 0; i < 2000; ++i) text += "\"a string longer than any inline one\",";
  text += "{}]";
  const auto loaded = json_config::load_value(write_file("strings.json", text), opts);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  const boost::json::value& shared = *loaded;
  const auto copy_often = [&shared] {
    bool equal = true;
    for (int i = 0; i < 50; ++i) {
      const boost::json::value copy = shared;
      equal = equal && copy == shared;
    }
    return equal;
  };
  std::future<bool> first = std::async(std::launch::async, copy_often);
  std::future<bool> second = std::async(std::launch::async, copy_often);
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
}

TEST_F(ReadFile, OpenFailuresAndParseErrors) {
  const auto directory = corvex::read_json_file(dir().string());
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error().failure, corvex::file_failure::cannot_open);

  const auto nul = corvex::read_file("/dev/null\0/x");
  EXPECT_TRUE(nul.has_value()) << "the literal ends at its NUL";
  const auto with_nul = corvex::read_file(std::string("/dev/null\0/x", 12));
  ASSERT_FALSE(with_nul.has_value());
  EXPECT_EQ(with_nul.error(), corvex::file_failure::cannot_open);

  const auto empty = corvex::read_json_file("/dev/null");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().failure, corvex::file_failure::invalid_json);
  EXPECT_EQ(empty.error().parse_error.message(), "incomplete JSON");
}

// A text that is not JSON fails with the parser's error, as boost::json::parse gives it, and
// the bytes the parser took before it stopped: where the text breaks.
TEST(ParseJsonDocument, ParseErrorsSayWhereTheParserStopped) {
  const struct {
    const char* name;
    std::string_view text;
    std::size_t parsed_size;
  } rows[] = {
      {"a missing comma", R"({"a": 1 "b": 2})", 8},
      {"after a two-byte character", R"({"é": 1 "b": 2})", 9},
      {"a trailing comma", "[1,\t]", 4},
      {"a second document", "{} x", 3},
      {"an empty text", "", 0},
      {"an unterminated string", R"({"a": "abc)", 10},
      {"invalid UTF-8", "{\"a\":\"\xff\"}", 6},
      {"33 levels", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]", 32},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    boost::system::error_code expected;
    (void)boost::json::parse(row.text, expected);
    const auto document = corvex::parse_json_document(row.text);
    ASSERT_FALSE(document.has_value());
    EXPECT_EQ(document.error().failure, corvex::file_failure::invalid_json);
    EXPECT_EQ(document.error().parse_error, expected);
    EXPECT_EQ(document.error().parsed_size, row.parsed_size);
  }
  const auto parsed = corvex::parse_json_document(R"({"a": [1, 2]})");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(boost::json::serialize(parsed->view()), R"({"a":[1,2]})");
}

}  // namespace
