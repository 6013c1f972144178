// A type's own attribute names, and a node's attributes written to a document
// and read back from its text, as a saved record holds them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/object/VnAttribute.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnTypeRecord.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"

// The names the type declares itself, in order (not its bases').
inline std::vector<std::string> VnTestOwnAttributeNames(VnTypeRecord* pType)
{
    std::vector<std::string> out;
    VnAttribute* pTable = pType ? pType->GetAttributes() : nullptr;
    EXPECT_NE(pTable, nullptr);
    for (uint32_t i = 0; pTable && i < pTable->GetChildCount(); ++i)
        out.push_back(pTable->GetChild(i)->GetName().GetCStr());
    return out;
}

// pcStreamName names the text in a load error.
inline std::unique_ptr<VnXmlDocument> VnTestSavedAttributes(VnNodeBase* pNode, const char* pcStreamName)
{
    VnXmlDocument document;
    document.GetRoot().SetName("Node");
    EXPECT_EQ(pNode->WriteAttributes(&document.GetRoot(), 0), 1);
    VnStringStream out;
    EXPECT_EQ(document.Save(&out), 1);
    VnStringStream in(out.GetText(), pcStreamName);
    auto loaded = std::make_unique<VnXmlDocument>();
    EXPECT_EQ(loaded->Load(&in), 1);
    return loaded;
}

// The node names of a saved document's instance records, in order: the records whose tag begins with pcTag ("I-" for
// every instance record, "I-VAGM-TSTS" for one class's).
inline std::vector<std::string> VnTestInstanceRecordNames(VnXmlDocument& document, const char* pcTag = "I-")
{
    std::vector<std::string> names;
    VnAttribute& root = document.GetRoot();
    for (uint32_t i = 0; i < root.GetChildCount(); ++i) {
        VnAttribute* pRecord = root.GetChild(i);
        if (std::string(pRecord->GetName().GetCStr()).rfind(pcTag, 0) == 0 && pRecord->GetChildCount())
            names.emplace_back(pRecord->GetChild(0)->GetValueText().GetCStr());
    }
    return names;
}
