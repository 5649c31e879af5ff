// Interoperability with .NET's own BinaryFormatter (under Mono), the reference writer of the
// save format: it reads our saves, we read its saves, and for the same graph both write the
// same bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "savefile/SampleGraphs.h"
#include "saveinterop/MonoRefWriter.h"
#include "state/save/Nrbf.h"
#include "state/save/SaveSystem.h"

namespace {

class ReferenceWriter : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ref_ = new monoref::RefWriter(monoref::Compile(BUSGAME_TEST_SOURCE_DIR "/tests/saveinterop/RefWriter.cs"));
    }
    static void TearDownTestSuite() {
        ref_->Cleanup();
        delete ref_;
        ref_ = nullptr;
    }
    void SetUp() override {
        if (!ref_->ok()) GTEST_SKIP() << "\n\n*** SAVE INTEROP NOT TESTED: " << ref_->error << " ***\n";
    }

    static std::string File(const std::string& name) { return ref_->dir + "/" + name; }
    static std::vector<std::uint8_t> Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // Has the reference writer write `shape`; returns the file's path.
    static std::string ReferenceSave(const std::string& shape) {
        const std::string path = File("ref-" + shape + ".data");
        std::string out;
        EXPECT_EQ(ref_->Call("write " + shape + " " + path, &out), 0) << out;
        return path;
    }

    static monoref::RefWriter* ref_;
};
monoref::RefWriter* ReferenceWriter::ref_ = nullptr;

}  // namespace

TEST_F(ReferenceWriter, ItsSavesLoadWithTheSameContent) {
    for (const auto& shape : samples::ShapeNames()) {
        SCOPED_TRACE(shape);
        auto loaded = SaveSystem::Load<UserData>(ReferenceSave(shape));
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        EXPECT_EQ(samples::Describe(*loaded.value), samples::Describe(*samples::Shape(shape)));
    }
}

TEST_F(ReferenceWriter, ItReadsOurSaves) {
    for (const auto& shape : samples::ShapeNames()) {
        SCOPED_TRACE(shape);
        const std::string path = File("ours-" + shape + ".data");
        ASSERT_TRUE(SaveSystem::Save(samples::Shape(shape), path).ok);
        std::string text;
        ASSERT_EQ(ref_->Call("read " + path, &text), 0) << text;
        EXPECT_EQ(text, samples::Describe(*samples::Shape(shape)));
    }
    // Written under another module name, the file still reads once the names are mapped.
    const std::string other = "Busgame.Records, Version=3.0.0.0, Culture=neutral, PublicKeyToken=null";
    const std::string path = File("ours-other-module.data");
    Write(path, NrbfSerialize(*samples::Shape("brands"), other));
    std::string text;
    ASSERT_EQ(ref_->Call("read " + path + " '" + other + "'", &text), 0) << text;
    EXPECT_EQ(text, samples::Describe(*samples::Shape("brands")));
}

TEST_F(ReferenceWriter, BothWriteTheSameBytes) {
    for (const auto& shape : samples::ShapeNames()) {
        SCOPED_TRACE(shape);
        const auto theirs = Read(ReferenceSave(shape));
        const auto ours = NrbfSerialize(*samples::Shape(shape));
        ASSERT_EQ(ours.size(), theirs.size());
        for (std::size_t i = 0; i < ours.size(); ++i)
            ASSERT_EQ(int(ours[i]), int(theirs[i])) << "first difference at byte " << i;
    }
}

TEST_F(ReferenceWriter, AnotherRootTypeIsNoUserDataForEitherReader) {
    // A save whose root is another record type: the reference reader reports it, we load none.
    const std::string path = File("player-root.data");
    ASSERT_TRUE(SaveSystem::Save(*samples::Player("Rahim"), path).ok);
    std::string text;
    EXPECT_EQ(ref_->Call("read " + path, &text), 2) << text;
    EXPECT_EQ(SaveSystem::Load<UserData>(path).status, LoadStatus::WrongRoot);
}
