/*
 * Gives the folder manager and its definition and instance node types one shared editor icon, each
 * through its own type record, and does nothing for a type whose record is null.
 */
#include "core/scene/VnFolderManager.h"

#include "core/object/VnTypeRecord.h"

namespace
{
constexpr const char* kFolderIcon = "Icons/FolderLogob.bmp";
}

void VnFolderManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) {
        ms_pTypeRecord->SetIcon(kFolderIcon);
        ms_pTypeRecord->SetCategory("Core");
    }
}

void VnDefFolderNode::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon(kFolderIcon);
}

void VnSgFolderNode::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon(kFolderIcon);
}
