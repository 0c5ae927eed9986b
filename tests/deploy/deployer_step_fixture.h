// Drives single steps of the deployment engine with its log and event lines captured, in a
// private temporary folder.
#pragma once

#include <sstream>
#include <string>

#include <Poco/StreamChannel.h>
#include <gtest/gtest.h>

#include "deploy/package_deployer.h"
#include "support/temp_dir.h"
#include "util/event_lines.h"
#include "util/installer_logger.h"

namespace qnsdk::installer {

class DeployerStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        util::installer_logger().setChannel(new Poco::StreamChannel(logged_));
        util::installer_logger().setLevel(Poco::Message::PRIO_INFORMATION);
        util::set_event_output(&events_);
    }
    void TearDown() override {
        util::set_event_output(nullptr);
        util::installer_logger().setChannel(nullptr);
    }

    std::string path(const std::string& name) const { return dir_.file(name); }
    int32_t last_error_code() const {
        std::string message;
        return deployer_.get_last_error(message);
    }

    qn::test::TempDir dir_;
    std::ostringstream logged_;
    std::ostringstream events_;
    PackageDeployer deployer_;
};

}  // namespace qnsdk::installer
