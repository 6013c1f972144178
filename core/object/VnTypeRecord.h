// The type registry: one VnTypeRecord per registered node, manager or header
// class, linked in one global list. At start-up the application creates a
// prototype per class and a singleton per manager class from these records,
// indexes them and builds the derivation matrix.
//
// Registration is explicit: each library has one registration function in its
// Vn<Lib>Types.cpp that adds its records in a fixed order, one line per type
// naming the class once (the registration macros at the end of this file):
//
//   VN_ADD_NODE_TYPE(VnDefNode, VnNodeBase, "VBDN", &VnSgManager::ms_pInstance, VN_DEF_NODE_IMAGE_SIZE);
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/object/VnClassId.h"

class VnAttribute;
class VnEditorMenu;
class VnManagerBase;
class VnNodeBase;
class VnObjectBase;

enum VnTypeKind : uint32_t
{
    VN_TYPE_KIND_NODE = 0, // also the manager base and the abstract manager bases
    VN_TYPE_KIND_MANAGER = 1,
    VN_TYPE_KIND_HEADER = 2,
};

class VnTypeRecord
{
public:
    using CreateFunction = VnObjectBase* (*)();

    // Registers a node type (kind 0) and links it at the head of the global
    // list. The parent is given as the address of the parent class's record
    // slot, so a child may be registered before its parent. The parent's object
    // size and the spare word are not kept.
    VnTypeRecord(const char* pcName, VnTypeRecord* const* ppParent, VnClassSignature signature,
                 VnManagerBase** ppManagerVar, uint32_t uiObjectSize, uint32_t uiParentObjectSize, uint32_t uiWord,
                 uint32_t uiSpare, CreateFunction pfnCreate);

    // Header (kind 2) and manager (kind 1) registrations with the same arguments.
    static VnTypeRecord* InitHeaderType(const char* pcName, VnTypeRecord* const* ppParent, VnClassSignature signature,
                                        VnManagerBase** ppManagerVar, uint32_t uiObjectSize,
                                        uint32_t uiParentObjectSize, uint32_t uiWord, uint32_t uiSpare,
                                        CreateFunction pfnCreate);
    static VnTypeRecord* InitManagerType(const char* pcName, VnTypeRecord* const* ppParent, VnClassSignature signature,
                                         VnManagerBase** ppManagerVar, uint32_t uiObjectSize,
                                         uint32_t uiParentObjectSize, uint32_t uiWord, uint32_t uiSpare,
                                         CreateFunction pfnCreate);

    // One-line registrations for the libraries' registration functions. Each
    // stores the new record into the class's slot (cleared again when the
    // registry is destroyed) and returns it.
    static VnTypeRecord* AddNodeType(VnTypeRecord** ppClassSlot, const char* pcName, VnTypeRecord* const* ppParent,
                                     VnClassId cClassId, VnManagerBase** ppManagerVar, uint32_t uiObjectSize,
                                     CreateFunction pfnCreate);
    static VnTypeRecord* AddManagerType(VnTypeRecord** ppClassSlot, const char* pcName, VnTypeRecord* const* ppParent,
                                        VnClassId cClassId, VnManagerBase** ppManagerVar, uint32_t uiObjectSize,
                                        CreateFunction pfnCreate);
    static VnTypeRecord* AddHeaderType(VnTypeRecord** ppClassSlot, const char* pcName, VnTypeRecord* const* ppParent,
                                       VnClassId cClassId, VnManagerBase** ppManagerVar, uint32_t uiObjectSize,
                                       CreateFunction pfnCreate);

    // --- the record's own operations ---
    // Adds the record to its owning manager's managed-type list
    // unless the class id is "VMUK" or there is no manager
    virtual void RegisterWithManager();
    virtual ~VnTypeRecord();
    // Shutdown release of the menu, attributes and objects
    virtual void Release();

    VnTypeRecord(const VnTypeRecord&) = delete;
    VnTypeRecord& operator=(const VnTypeRecord&) = delete;

    // --- global list ---
    static VnTypeRecord* GetFirst();
    VnTypeRecord* GetNext() const { return m_pNext; }
    // Appends a chain of records (a plug-in's) at the end of the global list; returns the head.
    static VnTypeRecord* AppendList(VnTypeRecord* pFirst);
    // Release on every record of the global list (shutdown).
    static void ReleaseAll();
    // Releases and deletes every record and forgets which libraries registered:
    // the registry is empty again (process exit, and tests building a fresh one).
    static void DestroyAll();
    // A library's registration function calls this first; it answers false when
    // the library has already registered since the registry was last emptied.
    static bool BeginLibraryRegistration(const char* pcLibrary);
    // Number of records in the global list.
    static int CountAll();
    // Makes the manager records' registration order that of the names given (the program's opening table, where
    // libraries register their managers each in its own order): the application opens managers of equal priority
    // in registration order. Managers not named keep their order among themselves, after those named; the other
    // records keep their places.
    static void OrderManagerRegistration(const char* const* apcNames, int iCount);

    // --- queries ---
    // 1 when this type is the other or derives from it: one bit of the
    // application's derivation matrix. Valid once the matrix exists.
    int IsKindOf(const VnTypeRecord* pOther) const;
    // 1 when this record or one of its parents has exactly that type name.
    int IsKindOfName(const char* pcName) const;
    int IsExactly(const VnTypeRecord* pOther) const { return pOther == this ? 1 : 0; }
    // The same test by walking the chain of records (no matrix needed).
    int DerivesFrom(const VnTypeRecord* pOther) const;

    // --- instantiation ---
    // Creates the record's prototype or singleton (or shares the source's for a
    // second registration of the same class). Returns the object, or null.
    VnObjectBase* Instantiate(VnTypeRecord* pSource);

    // --- attributes ---
    int WriteAttributes(VnNodeBase* pNode, VnAttribute* pParentElement, int iMode);
    int ReadAttributes(VnNodeBase* pNode, VnAttribute* pElement);

    // --- fields ---
    const char* GetName() const { return m_pcName; }
    VnTypeRecord* GetParent() const { return m_ppParent ? *m_ppParent : nullptr; }
    VnClassId GetClassId() const { return m_Signature.m_cClassId; }
    const VnClassSignature& GetSignature() const { return m_Signature; }
    VnClassSignature* GetSignaturePtr() { return &m_Signature; }
    VnClassId* GetClassIdPtr() { return &m_Signature.m_cClassId; }
    uint32_t GetObjectSize() const { return m_Signature.m_uiObjectSize; }
    uint32_t GetKind() const { return m_uiKind; }
    int IsInstantiated() const { return m_iInstantiated; }
    int IsNotOwner() const { return m_iNotOwner; }
    VnTypeRecord* GetSource() const { return m_pSource; }
    VnObjectBase* GetPrototype() const { return m_pPrototype; }
    VnManagerBase* GetSingleton() const { return m_pSingleton; }
    VnManagerBase** GetManagerVariable() const { return m_ppManagerVar; }
    VnManagerBase* GetOwningManager() const { return m_ppManagerVar ? *m_ppManagerVar : nullptr; }
    CreateFunction GetCreateFunction() const { return m_pfnCreate; }
    VnAttribute* GetAttributes() const { return m_pAttributes; }
    // True when the table is this record's own attribute table. A class that
    // declares nothing of its own inherits its parent's DeclareAttributes, which
    // must then add nothing to the subclass's table (or the parent's attributes
    // would be written twice).
    static bool IsOwnTable(const VnTypeRecord* pRecord, const VnAttribute* pTable)
    {
        return pRecord && pTable && pTable == pRecord->GetAttributes();
    }
    VnEditorMenu* GetEditorMenu() const { return m_pMenu; }
    int GetTypeIndex() const { return m_iTypeIndex; }
    void SetTypeIndex(int i) { m_iTypeIndex = i; }
    uint32_t GetRegistrationWord() const { return m_uiWord21; }

    void SetColour(uint8_t uiRed, uint8_t uiGreen, uint8_t uiBlue)
    {
        m_aColour[0] = uiRed;
        m_aColour[1] = uiGreen;
        m_aColour[2] = uiBlue;
    }
    const uint8_t* GetColour() const { return m_aColour; }
    uint32_t GetOption(int i) const { return m_aOptions[i]; }
    void SetOption(int i, uint32_t ui) { m_aOptions[i] = ui; }
    const char* GetIcon() const { return m_pcIcon; }
    const char* GetIcon2() const { return m_pcIcon2; }
    const char* GetCategory() const { return m_pcCategory; }
    void SetIcon(const char* pc) { m_pcIcon = pc; }
    void SetIcon2(const char* pc) { m_pcIcon2 = pc; }
    void SetCategory(const char* pc) { m_pcCategory = pc; }
    uint32_t GetWord19() const { return m_uiWord19; }
    void SetWord19(uint32_t ui) { m_uiWord19 = ui; }

private:
    // The body of the three Add...Type registrations: makes the record of the
    // kind and stores it in the class's slot.
    static VnTypeRecord* AddType(uint32_t uiKind, VnTypeRecord** ppClassSlot, const char* pcName,
                                 VnTypeRecord* const* ppParent, VnClassId cClassId, VnManagerBase** ppManagerVar,
                                 uint32_t uiObjectSize, CreateFunction pfnCreate);

    VnTypeRecord(uint32_t uiKind, const char* pcName, VnTypeRecord* const* ppParent, VnClassSignature signature,
                 VnManagerBase** ppManagerVar, uint32_t uiObjectSize, uint32_t uiWord, CreateFunction pfnCreate);

    VnObjectBase* m_pPrototype = nullptr;
    uint8_t m_aColour[3] = {208, 245, 245};
    uint32_t m_aOptions[4] = {0, 1, 1, 0};
    [[maybe_unused]] uint32_t m_aFurther[2] = {0, 0};
    const char* m_pcIcon = nullptr;
    const char* m_pcIcon2 = nullptr;
    const char* m_pcCategory = nullptr;
    VnManagerBase* m_pSingleton = nullptr;
    CreateFunction m_pfnCreate = nullptr;
    uint32_t m_uiKind = VN_TYPE_KIND_NODE;
    [[maybe_unused]] uint32_t m_uiWord11 = 0;
    VnAttribute* m_pAttributes = nullptr;
    VnClassSignature m_Signature;
    VnEditorMenu* m_pMenu = nullptr;
    int m_iTypeIndex = -1;
    int m_iInstantiated = 0;
    [[maybe_unused]] uint32_t m_uiWord17 = 1;
    VnTypeRecord* m_pNext = nullptr;
    uint32_t m_uiWord19 = 1;
    int m_iNotOwner = 0;
    uint32_t m_uiWord21 = 0;
    const char* m_pcName = nullptr;
    VnTypeRecord* const* m_ppParent = nullptr;
    VnManagerBase** m_ppManagerVar = nullptr;
    // Our own: the record a second registration shares its objects with, and
    // the class slot to clear when the record goes.
    VnTypeRecord* m_pSource = nullptr;
    VnTypeRecord** m_ppClassSlot = nullptr;
};

// The parent of a root class in the registration macros.
struct VnNoParentType
{};

template <typename Parent>
constexpr VnTypeRecord* const* VnParentSlotOf()
{
    if constexpr (std::is_same_v<Parent, VnNoParentType>) {
        return nullptr;
    } else {
        return &Parent::ms_pTypeRecord;
    }
}

// The parent slot of a registration line: the parent must be one of the
// class's own bases, so that a check by record (VnNodeAs) never admits what the
// language would refuse. (The reverse can differ: a class registered beside a
// registered base of its own is not of that base's kind to its record.)
template <typename Class, typename Parent>
constexpr VnTypeRecord* const* VnParentSlotFor()
{
    static_assert(std::is_same_v<Parent, VnNoParentType> || std::is_base_of_v<Parent, Class>,
                  "a type's registered parent must be one of its bases");
    return VnParentSlotOf<Parent>();
}

// One registration line per class: the class's record slot, its name and its
// create function all come from the one class name. The stored size is the
// class's named constant (beside the class), or 0 where nothing is stored.
// The ABSTRACT forms register classes that have no objects of their own.
#define VN_ADD_TYPE_(Kind, Class, Parent, acId, ppManager, uiStoredSize, pfnCreate)                                    \
    VnTypeRecord::Add##Kind##Type(&Class::ms_pTypeRecord, #Class, VnParentSlotFor<Class, Parent>(), VN_CLASSID(acId),  \
                                  ppManager, uiStoredSize, pfnCreate)
#define VN_ADD_NODE_TYPE(Class, Parent, acId, ppManager, uiStoredSize)                                                 \
    VN_ADD_TYPE_(Node, Class, Parent, acId, ppManager, uiStoredSize, &Class::CreateObject)
#define VN_ADD_ABSTRACT_NODE_TYPE(Class, Parent, acId, ppManager, uiStoredSize)                                        \
    VN_ADD_TYPE_(Node, Class, Parent, acId, ppManager, uiStoredSize, nullptr)
#define VN_ADD_MANAGER_TYPE(Class, Parent, acId, ppManager, uiStoredSize)                                              \
    VN_ADD_TYPE_(Manager, Class, Parent, acId, ppManager, uiStoredSize, &Class::CreateObject)
#define VN_ADD_HEADER_TYPE(Class, Parent, acId, ppManager, uiStoredSize)                                               \
    VN_ADD_TYPE_(Header, Class, Parent, acId, ppManager, uiStoredSize, &Class::CreateObject)
