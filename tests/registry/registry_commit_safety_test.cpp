// commit must never leave a registry file truncated or half written.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "registry/atomic_file_replace.h"
#include "registry/installer_registry.h"
#include "registry/updater_registry.h"
#include "support/temp_dir.h"

namespace {

using namespace qnsdk::installer;
using qn::test::read_file;
using qn::test::TempDir;
using qn::test::write_file;

// One version 1.0, which raise_installer_counter looks up and changes.
const std::string kPluginCfg =
    "<?xml version=\"1.0\"?><plugin><versions><version id=\"1.0\" src=\"a\">"
    "<installcounter>1</installcounter></version></versions></plugin>";
// Its appid, installer_key and env are the key set_updater_status looks up, and it already has a
// status attribute, so a changed status is written back.
const std::string kManifest =
    "<config><data_source appid=\"1\" installer_key=\"K\" env=\"e\" status=\"old\">s"
    "</data_source></config>";

// Opens the registry at path, changes it and commits; true when commit reported success.
using ChangeAndCommit = std::function<bool(const std::string& path)>;

// A nine-digit counter makes the committed file differ from kPluginCfg, so any write that reached
// the file shows up. Returns false also when open or lookup fails.
bool raise_installer_counter(const std::string& path) {
    InstallerRegistry registry;
    std::shared_ptr<RegistryItem> item;
    if (!registry.open(path) || !registry.get_version("1.0", item)) {
        return false;
    }
    item->install_counter = 123456789;
    return registry.commit();
}

bool set_updater_status(const std::string& path) {
    UpdaterRegistry registry;
    std::shared_ptr<RegistryUpItem> item;
    if (!registry.open(path) || !registry.get_application("1", "K", "e", item)) {
        return false;
    }
    // A 4096-byte status makes the new file larger than the old one, so it needs space a full file
    // system cannot give.
    item->status = std::string(4096, 'x');
    return registry.commit();
}

struct RegistryKind {
    std::string name;
    std::string file_name;
    std::string content;
    ChangeAndCommit change;
};

// Keeps test names short and stable.
void PrintTo(const RegistryKind& value, std::ostream* out) {
    *out << value.name;
}

class CommitSafety : public ::testing::TestWithParam<RegistryKind> {
protected:
    // Clears any before-rename hook so that none outlives its test.
    void TearDown() override { set_before_rename_hook(nullptr); }
    TempDir dir;
};

// Runs work in a forked child and answers its wait status.
int wait_status_of_child(const std::function<int()>& work) {
    // The child ends with _exit, which skips the atexit handlers and static destructors it shares
    // with the runner. A killed child, or one in its own mount namespace, leaves the test process
    // untouched.
    const pid_t child = fork();
    if (child == 0) {
        _exit(work());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// The hook fires on the commit path before the rename, and SIGKILL stops the child right there.
// The file at path must still read back byte for byte as it was written.
TEST_P(CommitSafety, WriterKilledBeforeRenameLeavesTheOldFile) {
    const std::string path = dir.file(GetParam().file_name);
    write_file(path, GetParam().content);
    const int status = wait_status_of_child([&] {
        set_before_rename_hook([](const std::string&) { raise(SIGKILL); });
        return GetParam().change(path) ? 0 : 1;
    });
    // A signalled exit proves the hook fired; a normal exit would mean commit never reached it.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(read_file(path), GetParam().content);
}

TEST_P(CommitSafety, FullDiskFailsAndLeavesTheOldFile) {
    // A private mount namespace with a tiny file system that is filled up before the commit.
    const std::string mount_point = dir.file("small");
    std::filesystem::create_directory(mount_point);
    const std::string path = mount_point + "/" + GetParam().file_name;
    const int status = wait_status_of_child([&] {
        // The child gets its own mount namespace, and making / recursively private keeps the 64k
        // tmpfs from showing outside it. Exit 77 marks a child that lacked the right to set this
        // up.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0) {
            return 77;
        }
        write_file(path, GetParam().content);
        std::ofstream filler(mount_point + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        // Writes 4 KiB blocks until a write fails, leaving no room for the commit's new file.
        while (filler.write(block.data(), block.size())) {
            filler.flush();
        }
        if (GetParam().change(path)) {
            return 2;
        }
        return read_file(path) == GetParam().content ? 0 : 3;
    });
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "needs root for a private mount namespace";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: commit reported success, 3: file changed";
}

// The commit goes through a symlink. The link must stay a link, the change must land in its
// target, and the target must keep mode 0640. Afterwards the folder holds only the target and the
// link.
TEST_P(CommitSafety, KeepsTheModeAndFollowsALink) {
    const std::string real = dir.file("real-" + GetParam().file_name);
    const std::string link = dir.file(GetParam().file_name);
    write_file(real, GetParam().content);
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    std::filesystem::create_symlink(real, link);
    ASSERT_TRUE(GetParam().change(link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(read_file(real), GetParam().content);
    struct stat info {};
    ASSERT_EQ(stat(real.c_str(), &info), 0);
    // 07777 masks off the file-type bits, so only the permission, setuid, setgid and sticky bits
    // are compared.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);
}

// With the folder removed, both commits must fail, and neither may recreate the folder.
TEST(CommitFailure, FolderRemovedAfterOpen) {
    TempDir dir;
    const std::string folder = dir.file("gone");
    write_file(folder + "/plugin.cfg", kPluginCfg);
    write_file(folder + "/upgrade.manifest.xml", kManifest);
    InstallerRegistry installer;
    UpdaterRegistry updater;
    ASSERT_TRUE(installer.open(folder + "/plugin.cfg"));
    ASSERT_TRUE(updater.open(folder + "/upgrade.manifest.xml"));
    std::filesystem::remove_all(folder);
    EXPECT_FALSE(installer.commit());
    EXPECT_FALSE(updater.commit());
    EXPECT_FALSE(std::filesystem::exists(folder));
}

INSTANTIATE_TEST_SUITE_P(
    Registries, CommitSafety,
    ::testing::Values(RegistryKind{"Installer", "plugin.cfg", kPluginCfg, raise_installer_counter},
                      RegistryKind{"Updater", "upgrade.manifest.xml", kManifest,
                                   set_updater_status}),
    [](const ::testing::TestParamInfo<RegistryKind>& test) { return test.param.name; });

}  // namespace
