// A fresh data directory as the working directory, the settings cleared,
// and the boxes, questions and console text the front end shows recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct Prompt {
    std::string title;
    std::string text;
    bool yesNo;
};

class FrontendTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A file in the data directory.
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    static void writeFile(const std::string& path, const std::string& bytes);
    static std::string readFile(const std::string& path);

public:
    static std::vector<Prompt> prompts;        // boxes and questions, in order
    static std::vector<std::string> messages;  // showMessage texts
    static bool answer;                        // what questions are answered

private:
    std::string dir_;
    std::string oldDir_;
};
