// Test bases with a manager of their own on a private socket, started before each test and
// stopped after it (a stop that is not clean fails the test and shows the manager's log).
#pragma once

#include "ManagerFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::test {

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lin.startManager(managerArguments())) << lin.managerLog(); }
    void TearDown() override {
        if (lin.managerRunning()) {
            EXPECT_TRUE(lin.stopManager()) << lin.managerLog();
        }
    }
    virtual std::vector<std::string> managerArguments() const { return {}; }
    ManagerFixture lin;
};

// The tests of Base against a manager with the shared snapshot and against one without it
// (as on a kernel before 5.1): instantiate with ::testing::Values(true, false) and
// snapshotCaseName.
template <typename Base>
class WithAndWithoutSnapshot : public Base, public ::testing::WithParamInterface<bool> {
protected:
    std::vector<std::string> managerArguments() const override {
        return snapshotArguments(this->GetParam());
    }
};

} // namespace vorn::test
