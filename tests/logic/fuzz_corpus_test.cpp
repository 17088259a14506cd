// Every file of a fuzz target's seed corpus through that target, as the fuzzer starts from them:
// the target aborts on a broken property, which fails the file's test. Linked with one target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Only some targets have one.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

const std::filesystem::path kCorpus = std::filesystem::path(POM_SOURCE_DIR) / "fuzz" / "corpus" / POM_FUZZ_CORPUS;

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> names;
  // Without the folder, no case: the test below says so.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus, error))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class CorpusFile : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    if (!LLVMFuzzerInitialize) return;
    int argc = 1;
    char name[] = "fuzz_corpus_test";
    char* args[] = {name, nullptr};
    char** argv = args;
    LLVMFuzzerInitialize(&argc, &argv);
  }
};

TEST_P(CorpusFile, KeepsEveryPropertyTheTargetChecks) {
  std::ifstream in(kCorpus / GetParam(), std::ios::binary);
  ASSERT_TRUE(in) << GetParam();
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFile, ::testing::ValuesIn(CorpusFiles()), [](const auto& info) {
  std::string name = info.param;
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
});

TEST(Corpus, HasFiles) { EXPECT_FALSE(CorpusFiles().empty()) << kCorpus; }

}  // namespace
