#pragma once

// The save dialog's answer, given: confirmed, with this file name.
#include "logo.h"

#include <string>
#include <utility>

class TNamePrompt final : public SavePrompt {
public:
    explicit TNamePrompt(std::string name) : name_(std::move(name)) {}
    bool Execute() override { return true; }
    std::string FileName() const override { return name_; }

private:
    std::string name_;
};
