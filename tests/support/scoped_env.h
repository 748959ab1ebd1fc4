// An environment variable set (or unset) while the object lives, and put back
// as it was when it goes: a test changes the environment for itself only.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace quelm::test {

class ScopedEnv {
public:
    // The variable as it is now is what comes back.
    explicit ScopedEnv(std::string name) : name_(std::move(name)) {
        if (const char* was = std::getenv(name_.c_str())) was_ = was;
    }
    // ... and meanwhile it is `value` (nullptr: unset).
    ScopedEnv(std::string name, const char* value) : ScopedEnv(std::move(name)) { set(value); }
    ~ScopedEnv() { set(was_ ? was_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const char* value) {
        if (value)
            setenv(name_.c_str(), value, 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> was_;
};

} // namespace quelm::test
