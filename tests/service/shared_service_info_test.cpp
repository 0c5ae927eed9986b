/*
 * Tests the shared-memory record a helper program writes and SharedServiceInfoController reads.
 * Segment names come from posix_shared_memory_name, and readers are made with create_reader. Every
 * test builds its name from its own label and the process id, so runs never share a segment.
 * TestService launches the helper from the build folder, waits for its first output line before
 * any read, and stops it by closing its standard input.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "service/shared_service_info_controller.h"
#include "support/child_process.h"

namespace {

using namespace qnsdk::service::shared;

// A segment name of this test alone, so that parallel runs never meet.
std::string private_name(const std::string& test) {
    return posix_shared_memory_name("qn-test.group/" + test + "-" + std::to_string(getpid()));
}

bool segment_exists(const std::string& posix_name) {
    // Opening read-only without O_CREAT checks presence without making a segment.
    const int fd = shm_open(posix_name.c_str(), O_RDONLY, 0);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

// The stand-in service, running until its standard input is closed.
class TestService {
public:
    // The constructor blocks until the program prints its first line, so a read that follows finds
    // the record already written.
    explicit TestService(const std::vector<std::string>& args)
        : handle_(Poco::Process::launch(qn::test::build_dir() + "/bin/test-service", args, &input_,
                                        &output_, nullptr)) {
        Poco::PipeInputStream out(output_);
        std::getline(out, first_line_);
    }
    ~TestService() { stop(); }
    const std::string& first_line() const { return first_line_; }
    // Closing the write end of input tells the program to end. The cached status lets the
    // destructor call stop again without waiting twice.
    int stop() {
        input_.close(Poco::Pipe::CLOSE_WRITE);
        if (exit_status_ < 0) {
            exit_status_ = handle_.wait();
        }
        return exit_status_;
    }

private:
    Poco::Pipe input_;
    Poco::Pipe output_;
    Poco::ProcessHandle handle_;
    std::string first_line_;
    int exit_status_ = -1;
};

TEST(SharedMemoryName, ValidPosixNames) {
    EXPECT_EQ(shared_memory_name(), "/K3W9RZ2TQM.group.com.qn.snt_696A97B9ABAF47109CE056D7");
    // Each slash becomes an underscore, and a leading slash is added.
    EXPECT_EQ(posix_shared_memory_name("a/b/c"), "/a_b_c");
    EXPECT_EQ(posix_shared_memory_name("plain"), "/plain");
}

// create_reader returns null for a missing segment and must not create one as a side effect.
TEST(SharedServiceReader, NoSegmentGivesNullAndCreatesNone) {
    const std::string name = private_name("none");
    std::unique_ptr<SharedServiceInfoController> reader(
        SharedServiceInfoController::create_reader(name));
    EXPECT_EQ(reader, nullptr);
    EXPECT_FALSE(segment_exists(name));
}

TEST(SharedServiceReader, ServiceSegmentAbsentInPrivateShmFolder) {
    // The real segment name, checked under a private, empty /dev/shm so that no other test or
    // running service can interfere.
    constexpr int kNoNamespace = 77;  // exit status: the namespace could not be made
    // The forked child mounts a fresh tmpfs on /dev/shm in its own mount namespace, where the
    // default segment cannot exist. Exit 77 means the child lacked the right to set that up.
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/dev/shm", "tmpfs", 0, nullptr) != 0) {
            _exit(kNoNamespace);
        }
        std::unique_ptr<SharedServiceInfoController> reader(
            SharedServiceInfoController::create_reader());
        _exit(reader == nullptr && !segment_exists(shared_memory_name()) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoNamespace) {
        GTEST_SKIP() << "needs root for a private mount namespace";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SharedServiceReader, SegmentShorterThanTheRecordIsNotRead) {
    const std::string name = private_name("short");
    // O_EXCL guarantees a new, zero-length segment, which is shorter than any record, so
    // create_reader must refuse it.
    const int fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    std::unique_ptr<SharedServiceInfoController> reader(
        SharedServiceInfoController::create_reader(name));
    EXPECT_EQ(reader, nullptr);
    shm_unlink(name.c_str());
}

struct RecordCase {
    std::string name;
    std::vector<std::string> args;
    SharedServiceInfo expected;
};

// Keeps test names short and stable.
void PrintTo(const RecordCase& value, std::ostream* out) {
    *out << value.name;
}

class SharedServiceRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(SharedServiceRecord, ReadsWhatTheServiceWrote) {
    const std::string name = private_name(GetParam().name);
    std::vector<std::string> args = {"--name", name};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    TestService service(args);
    ASSERT_EQ(service.first_line(), "ready");

    std::unique_ptr<SharedServiceInfoController> reader(
        SharedServiceInfoController::create_reader(name));
    ASSERT_NE(reader, nullptr);
    SharedServiceInfo info{};
    // read returns 0 on success, and a write through a reader is expected to fail.
    EXPECT_EQ(reader->read(info), 0);
    EXPECT_EQ(info.first_word, GetParam().expected.first_word);
    EXPECT_EQ(info.active_connections, GetParam().expected.active_connections);
    EXPECT_EQ(info.third_word, GetParam().expected.third_word);
    EXPECT_EQ(info.flag, GetParam().expected.flag);
    EXPECT_FALSE(reader->write(info));

    // The reader leaves the segment to its owner, which removes it at exit.
    reader.reset();
    // The segment must outlive the reader and disappear only once the service has exited with
    // status 0.
    EXPECT_TRUE(segment_exists(name));
    EXPECT_EQ(service.stop(), 0);
    EXPECT_FALSE(segment_exists(name));
}

// Values reach the service on its command line. Negative shows that active connections are signed
// and that flag holds 255. AllFields shows that the third word holds 4294967295.
INSTANTIATE_TEST_SUITE_P(
    Records, SharedServiceRecord,
    ::testing::Values(
        RecordCase{"InUse", {"--connections", "1"}, {0, 1, 0, 0}},
        RecordCase{"AllFields",
                   {"--first", "7", "--connections", "0", "--third", "4294967295", "--flag", "1"},
                   {7, 0, 4294967295u, 1}},
        RecordCase{"Negative", {"--connections", "-3", "--flag", "255"}, {0, -3, 0, 255}}),
    [](const ::testing::TestParamInfo<RecordCase>& test) { return test.param.name; });

TEST(TestServiceProgram, BadArgumentIsAUsageError) {
    const auto result =
        qn::test::run_process(qn::test::build_dir() + "/bin/test-service", {"--connections"});
    // A missing value after --connections ends the program with status 64.
    EXPECT_EQ(result.exit_status, 64);
}

// With a hold time of 0 the program ends by itself after printing ready, and removes its segment
// on the way out.
TEST(TestServiceProgram, HoldTimeEndsTheRun) {
    const std::string name = private_name("hold");
    const auto result = qn::test::run_process(qn::test::build_dir() + "/bin/test-service",
                                              {"--name", name, "--hold-seconds", "0"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "ready\n");
    EXPECT_FALSE(segment_exists(name));
}

}  // namespace
