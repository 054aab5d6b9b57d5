// ScopedEnv of Environment.h, on both systems.
#include "Environment.h"

#include <cstdlib>
#include <utility>

namespace testsupport {
namespace {

void set(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // The C runtime's copy of the environment is the one getenv reads.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
#endif
}

} // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str()))
        old_ = old;
    set(name_, value);
}

ScopedEnv::~ScopedEnv() {
    set(name_, old_);
}

} // namespace testsupport
