// An environment variable as a test found it (set or not), put back when the guard ends.
#pragma once

#include <stdlib.h>

#include <string>

class EnvironmentKept {
 public:
  explicit EnvironmentKept(const char* name) : name_(name) {
    if (const char* value = getenv(name)) {
      value_ = value;
      wasSet_ = true;
    }
  }
  ~EnvironmentKept() {
    if (wasSet_)
      setenv(name_.c_str(), value_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  EnvironmentKept(const EnvironmentKept&) = delete;
  EnvironmentKept& operator=(const EnvironmentKept&) = delete;

 private:
  std::string name_;
  std::string value_;
  bool wasSet_ = false;
};
