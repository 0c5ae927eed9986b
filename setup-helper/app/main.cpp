// Entry point of the setup helper.
#include <Poco/AutoPtr.h>
#include <Poco/ConsoleChannel.h>
#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include "app/deployer_application.h"

int main(int argc, char** argv) {
    // Until logging is set up, messages (option errors above all) go to standard error, never to
    // the event output on standard output.
    Poco::Logger::root().setChannel(Poco::AutoPtr<Poco::Channel>(new Poco::ConsoleChannel));
    Poco::AutoPtr<qnsdk::installer::DeployerApplication> application =
        new qnsdk::installer::DeployerApplication;
    try {
        application->init(argc, argv);
    } catch (const Poco::Exception& error) {
        application->logger().log(error);
        return Poco::Util::Application::EXIT_CONFIG;
    }
    return application->run();
}
