// The environment every test that launches the stand-in engine starts from: the stand-in as the
// engine program, its records in a scratch folder, none of its steering variables and none of the
// application's test switches, and engine time limits generous enough for a loaded machine.
#pragma once

#include <filesystem>

#include "support/test_waits.hpp"

namespace tumblora::testing {

void prepare_standin_environment(ScopedEnvironment& environment,
                                 const std::filesystem::path& starts_record,
                                 const std::filesystem::path& commands_record);

}  // namespace tumblora::testing
