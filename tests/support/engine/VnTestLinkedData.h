// The run tree's data folders linked for a program a test starts
// (VnTestDataFolder), made when the test asks: a fixture whose tests each
// need other folders keeps one and each test links its own.
//
//   ASSERT_TRUE(data.Link({"Common", "Episode_1"}));   // or with folders to copy, which the test may damage
//   application.SetBaseFolder(data.Path().c_str());
//
// Only the application tests use it (VN_TEST_RUN_TREE is their run tree).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "tests/support/engine/VnTestDataFolder.h"

class VnTestLinkedData
{
public:
    ::testing::AssertionResult Link(std::initializer_list<const char*> apcLinked,
                                    std::initializer_list<const char*> apcCopied = {})
    {
        m_pFolder = std::make_unique<VnTestDataFolder>(VN_TEST_RUN_TREE, apcLinked, apcCopied);
        if (!m_pFolder->IsReady()) return ::testing::AssertionFailure() << "the run tree's data could not be linked";
        return ::testing::AssertionSuccess();
    }
    const std::string& Path() const { return m_pFolder->Path(); }
    std::string P(const std::string& tail) const { return m_pFolder->P(tail); }

private:
    std::unique_ptr<VnTestDataFolder> m_pFolder;
};
