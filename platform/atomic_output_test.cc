#include "platform/atomic_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/fixture/harness.h"

namespace {

namespace fs = std::filesystem;

// What a folder holds: each file's bytes, or "a folder".
std::map<std::string, std::string> Contents(const std::string& dir) {
  std::map<std::string, std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename();
    std::ifstream in(entry.path(), std::ios::binary);
    names[name] = entry.is_directory() ? "a folder" : std::string(std::istreambuf_iterator<char>(in), {});
  }
  return names;
}

void Make(FolderOutput& out, const std::string& name, const std::string& bytes) {
  int fd = CreateInFolder(out, name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(WriteAll(fd, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
  close(fd);
}

// A folder the run makes stays empty until the commit puts every file in
// at once; abandoned, or ended by a signal, it is gone with its files.
TEST(FolderOutputTest, AFolderTheRunMakesAppearsWholeOrNotAtAll) {
  ScratchDir dir;
  const std::string cards = dir.path + "/cards";
  for (bool commit : {false, true}) {
    FolderOutput out;
    ASSERT_EQ(BeginFolder(out, cards), 0);
    Make(out, "a.vcf", "A");
    Make(out, "b.vcf", "B");
    EXPECT_EQ(Contents(cards).size(), 0u);
    if (!commit) {
      AbandonFolder(out);
      EXPECT_EQ(Contents(dir.path).size(), 0u);
      continue;
    }
    ASSERT_EQ(CommitFolder(out), 0);
    EXPECT_EQ(out.replaced, 2);
    const std::map<std::string, std::string> both = {{"a.vcf", "A"}, {"b.vcf", "B"}};
    EXPECT_EQ(Contents(cards), both);
    EXPECT_EQ(Contents(dir.path).size(), 1u);
    struct stat st {};
    ASSERT_EQ(stat(cards.c_str(), &st), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask);
  }
  // What a signal removes is the names of the set it is given, not
  // another's.
  CleanupRegistry cleanup, another;
  FolderOutput signalled, kept;
  signalled.cleanup = &cleanup;
  kept.cleanup = &another;
  ASSERT_EQ(BeginFolder(signalled, dir.path + "/other"), 0);
  ASSERT_EQ(BeginFolder(kept, dir.path + "/kept"), 0);
  Make(signalled, "a.vcf", "A");
  Make(kept, "a.vcf", "A");
  RemoveUnfinishedOutputs(cleanup);
  EXPECT_EQ(Contents(dir.path).size(), 3u) << "cards, kept and its staging folder";
  ASSERT_EQ(CommitFolder(kept), 0);
  EXPECT_EQ(Contents(dir.path + "/kept"), (std::map<std::string, std::string>{{"a.vcf", "A"}}));
}

// In a folder that exists each file is replaced whole; a commit that stops
// part way says how many it replaced, and every other file is as it was.
TEST(FolderOutputTest, AFailedCommitInAnExistingFolderCountsWhatItReplaced) {
  ScratchDir dir;
  dir.Write("a.vcf", "old A");
  dir.Write("c.vcf", "old C");
  ASSERT_EQ(mkdir((dir.path + "/b.vcf").c_str(), 0755), 0);
  dir.Write("b.vcf/keep", "a file in the way");
  FolderOutput out;
  ASSERT_EQ(BeginFolder(out, dir.path), 0);
  Make(out, "a.vcf", "new A");
  Make(out, "b.vcf", "new B");
  Make(out, "c.vcf", "new C");
  EXPECT_NE(CommitFolder(out), 0);
  const std::map<std::string, std::string> after = Contents(dir.path);
  EXPECT_EQ(after.size(), 3u) << "the staging folder is gone";
  EXPECT_EQ(after.at("b.vcf"), "a folder");
  int replaced = (after.at("a.vcf") == "new A") + (after.at("c.vcf") == "new C");
  EXPECT_EQ(out.replaced, replaced);
  EXPECT_TRUE(after.at("a.vcf") == "new A" || after.at("a.vcf") == "old A");
  EXPECT_TRUE(after.at("c.vcf") == "new C" || after.at("c.vcf") == "old C");
}

// An output with nothing new leaves a folder that exists untouched, its own
// time of change included, and keeps one the run made, empty.
TEST(FolderOutputTest, NothingNewLeavesTheFolderUntouched) {
  ScratchDir dir;
  dir.Write("a.vcf", "A");
  struct stat before {}, after {};
  ASSERT_EQ(stat(dir.path.c_str(), &before), 0);
  FolderOutput out;
  ASSERT_EQ(BeginFolder(out, dir.path), 0);
  ASSERT_EQ(CommitFolder(out), 0);
  ASSERT_EQ(stat(dir.path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(Contents(dir.path), (std::map<std::string, std::string>{{"a.vcf", "A"}}));

  CleanupRegistry cleanup;
  FolderOutput fresh;
  fresh.cleanup = &cleanup;
  ASSERT_EQ(BeginFolder(fresh, dir.path + "/new"), 0);
  ASSERT_EQ(CommitFolder(fresh), 0);
  RemoveUnfinishedOutputs(cleanup);
  EXPECT_EQ(Contents(dir.path + "/new").size(), 0u);
}

}  // namespace
