// Merging a package's configuration file with the one already installed: both come from
// outside (the package and the machine). Input: the package's file, the separator, then the
// installed file (the package's file again when there is no separator). A merged file must be
// one the next merge can read again.
#include <Poco/File.h>

#include "fuzz_support.h"
#include "system/commands_interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto [package, installed] = qn::fuzz::split_input(qn::fuzz::input_text(data, size));
    if (installed.empty()) {
        installed = package;
    }
    const qn::test::TempDir& scratch = qn::fuzz::scratch_dir();
    const Poco::File package_file(scratch.file("package.xml"));
    const Poco::File installed_file(scratch.file("installed.xml"));
    const Poco::File output_file(scratch.file("merged.xml"));
    qn::fuzz::write_file(package_file.path(), package);
    qn::fuzz::write_file(installed_file.path(), installed);
    if (qnsdk::installer::CommandsInterpreter::get_merged_file(package_file, installed_file,
                                                               output_file)) {
        qn::fuzz::require(qnsdk::installer::CommandsInterpreter::get_merged_file(
                              output_file, installed_file, output_file),
                          "a merged file merges again");
    }
    return 0;
}
