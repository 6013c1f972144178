// The objective list an actor carries. Objectives belong to the game rules,
// which are built above the actors: the actor owns its list through this
// interface, and the rules save, restore and show it. The program installs the
// maker (VnActorActRules::CreateObjectives); without one an actor keeps no
// objectives of its own.
#pragma once

class VnAttribute;
class VnAdventureGame_ObjectiveList;

class VnActorObjectives
{
public:
    virtual ~VnActorObjectives() = default;

    // The list itself, for the game rules and their screens.
    virtual VnAdventureGame_ObjectiveList& GetList() = 0;
    virtual bool HasObjectives() const = 0;
    // Appends one element per objective, in order.
    virtual void SaveObjectives(VnAttribute& element) const = 0;
    // Replaces the list by the saved element's objectives.
    virtual void LoadObjectives(const VnAttribute& element) = 0;
};
