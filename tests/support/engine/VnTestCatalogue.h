// A collectables catalogue document, as an act's catalogue file holds it, for the rules' and screens' tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"

// Each ID with its three texts ("<ID>_T", "<ID>_D", "<ID>_I"), in a catalogue of the kind named.
inline std::string VnTestCatalogueText(const std::vector<std::string>& ids, const char* pcKind = "Inventory")
{
    std::string text = std::string("<CollectablesEditor><Type>") + pcKind + "</Type><Collectables>";
    for (const std::string& id : ids)
        text += "<Collectable><ID>" + id + "</ID><TitleHash>" + id + "_T</TitleHash><DescriptionHash>" + id +
                "_D</DescriptionHash><Image>" + id + "_I</Image></Collectable>";
    return text + "</Collectables></CollectablesEditor>";
}

// The text parsed; the test fails when it does not parse.
inline std::unique_ptr<VnXmlDocument> VnTestParseXml(const std::string& text)
{
    auto document = std::make_unique<VnXmlDocument>();
    VnStringStream stream{VnString(text.c_str()), "catalogue"};
    EXPECT_EQ(document->Load(&stream), 1);
    return document;
}
