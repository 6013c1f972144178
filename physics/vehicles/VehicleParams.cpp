/*
 * Carries a car's tuning values to and from an XML document of named sections. WriteText builds
 * the text from the car and Save puts it into a file; Load reads a file and passes its text to
 * LoadText, which parses it and keeps the document. Apply needs a successful load first: it stages
 * the car's current values, lays the document's values over them and changes the car only if none
 * was refused. The flags given to Apply choose which groups of values are read and written. The
 * element names in WriteText and ReadFile must stay the same, or saved values are silently passed
 * over on loading.
 */
#include "physics/vehicles/VehicleParams.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"
#include "core/xml/VnCLocale.h"
#include "core/xml/VnStream.h"
#include "host/os/VnHostFile.h"
#include "physics/vehicles/VehicleAxle.h"
#include "physics/vehicles/VehicleBody.h"
#include "physics/vehicles/VehicleEngine.h"
#include "physics/vehicles/VehicleWheel.h"
#include "platform/files/VnFileManager.h"

namespace
{
// A parameter file larger than this is not one.
constexpr int64_t kLargestFile = 1024 * 1024;

// --- writing ---

class Writer
{
public:
    // Holds the root by reference, so the document must outlive the writer.
    explicit Writer(VnAttribute& root) : m_root(root) {}
    // Must be called before any value is written, as the section pointer starts out null.
    void Section(const char* pcName) { m_pSection = m_root.AddElement(pcName); }
    void Float(const char* pcName, float f) { Floats(pcName, &f, 1); }
    void Floats(const char* pcName, const float* pf, int iCount)
    {
        VnString text, one;
        for (int i = 0; i < iCount; ++i) {
            // Six decimals and a trailing space each: 1.5 and 2 become "1.500000 2.000000 ". The
            // reader skips the space at the end.
            VnFormatCArgs(one, "%f ", static_cast<double>(pf[i]));
            text += one;
        }
        m_pSection->AddElement(pcName)->SetValueText(text);
    }
    void Vector(const char* pcName, const VnVector4& v)
    {
        // Only three components are stored; Reader::Vector sets the fourth to zero.
        const float af[3] = {v.x, v.y, v.z};
        Floats(pcName, af, 3);
    }
    void Unsigned(const char* pcName, uint32_t ui)
    {
        VnString text;
        // Written in hexadecimal, which Reader::Unsigned expects: sixteen becomes "00000010 ".
        VnFormatCArgs(text, "%08x ", ui);
        m_pSection->AddElement(pcName)->SetValueText(text);
    }
    void Indexed(const char* pcBase, int i, float f)
    {
        VnString name;
        // Base "Gear_Ratio" and index 2 give "Gear_Ratio_2", the form ReadFile builds for its
        // lookups.
        VnFormatCArgs(name, "%s_%i", pcBase, i);
        Float(name.GetCStr(), f);
    }

private:
    VnAttribute& m_root;
    VnAttribute* m_pSection = nullptr;
};

// --- reading ---

// Depth first from the element, as the file's sections are searched.
const VnAttribute* FindByName(const VnAttribute& from, const char* pcName)
{
    // A child's whole subtree is searched before its next sibling, so the first match in document
    // order wins when a name occurs twice. The starting element itself is not compared.
    for (uint32_t i = 0; i < from.GetChildCount(); ++i) {
        const VnAttribute* p = from.GetChild(i);
        if (p->GetName() == pcName) return p;
        if (const VnAttribute* pFound = FindByName(*p, pcName)) return pFound;
    }
    return nullptr;
}

// Reads values of one section into places that start with the car's own
// values: a missing element leaves its place as it is; a value that is not a
// number or breaks its range marks the whole request refused.
class Reader
{
public:
    // Keeps a reference and a bare pointer, so the document and the file name must outlive the
    // reader.
    Reader(const VnAttribute& root, const char* pcFile) : m_root(root), m_pcFile(pcFile) {}

    // A missing section, like a missing element, leaves its values as they are.
    bool Section(const char* pcName)
    {
        m_pSectionName = pcName;
        // A missing section sets this to null, so later reads find nothing instead of searching
        // the section before.
        m_pSection = FindByName(m_root, pcName);
        return m_pSection != nullptr;
    }
    // Floats of a block: exactly iCount numbers.
    bool Floats(const char* pcName, float* pf, int iCount, bool bRequired = false)
    {
        const VnAttribute* p = m_pSection ? FindByName(*m_pSection, pcName) : nullptr;
        if (!p) {
            if (bRequired) Refuse(pcName, "is missing");
            return false;
        }
        const char* pc = p->GetValueText().GetCStr();
        // Parsed here first and copied out only after the whole text has passed, so a refused
        // element never leaves the caller's block half written. iCount must not exceed the 16
        // places.
        float values[16];
        for (int i = 0; i < iCount; ++i) {
            const char* pcEnd = nullptr;
            // Too few numbers end here, as do infinities and NaN, which would otherwise slip past
            // the range tests.
            if (!VnParseFloatC(pc, values[i], &pcEnd) || !std::isfinite(values[i])) {
                Refuse(pcName, "does not hold its numbers");
                return false;
            }
            pc = pcEnd;
        }
        while (*pc == ' ' || *pc == '\t' || *pc == '\n' || *pc == '\r') ++pc;
        // A fourth number in a vector, or a unit after a value such as "1.5 kg", refuses the
        // element.
        if (*pc) {
            Refuse(pcName, "holds more than its numbers");
            return false;
        }
        for (int i = 0; i < iCount; ++i) pf[i] = values[i];
        return true;
    }
    // True when the element was there and taken.
    bool Float(const char* pcName, float& f, float fMin = -HUGE_VALF, bool bAboveMin = false)
    {
        float v = f;
        if (!Floats(pcName, &v, 1)) return false;
        // With the default minimum of minus infinity any finite number passes. With a minimum of
        // 0, zero itself passes unless bAboveMin is set. The messages speak of zero, so another
        // bound would need other words.
        if (v < fMin || (bAboveMin && v == fMin)) {
            Refuse(pcName, bAboveMin ? "must be above zero" : "must not be below zero");
            return false;
        }
        // Assigned only after the range test, so a refused value leaves the staged one as it was.
        f = v;
        return true;
    }
    void Vector(const char* pcName, VnVector4& out, bool bPositive = false)
    {
        float af[3];
        if (!Floats(pcName, af, 3)) return;
        // One component at or below zero refuses the whole vector.
        if (bPositive && !(af[0] > 0.0f && af[1] > 0.0f && af[2] > 0.0f)) {
            Refuse(pcName, "must be above zero");
            return;
        }
        out.Set(af[0], af[1], af[2], 0.0f);
    }
    bool Unsigned(const char* pcName, uint32_t& out)
    {
        const VnAttribute* p = m_pSection ? FindByName(*m_pSection, pcName) : nullptr;
        if (!p) return false;
        const char* pc = p->GetValueText().GetCStr();
        char* pcEnd = nullptr;
        // Base 16, so "10" means sixteen, not ten.
        const unsigned long ul = std::strtoul(pc, &pcEnd, 16);
        while (pcEnd && (*pcEnd == ' ' || *pcEnd == '\t' || *pcEnd == '\n' || *pcEnd == '\r')) ++pcEnd;
        // The upper bound matters where unsigned long has 64 bits: "1FFFFFFFF" is refused instead
        // of being cut to its low 32 bits.
        if (pcEnd == pc || !pcEnd || *pcEnd || ul > 0xFFFFFFFFul) {
            Refuse(pcName, "is not a hexadecimal word");
            return false;
        }
        out = static_cast<uint32_t>(ul);
        return true;
    }
    void Refuse(const char* pcField, const char* pcWhy)
    {
        // Only the first refusal is logged, so a file with many bad values gives one line. The
        // section name is put before the field unless the field is that same pointer; addresses
        // are compared, not text.
        if (!m_bRefused)
            VnLog("Vehicle parameters \"%s\": %s%s\"%s\" %s; nothing applied", m_pcFile,
                  m_pSection && pcField != m_pSectionName ? m_pSectionName : "",
                  m_pSection && pcField != m_pSectionName ? " " : "", pcField, pcWhy);
        m_bRefused = true;
    }
    // Nothing resets the flag, so each request needs a reader of its own.
    bool Refused() const { return m_bRefused; }

private:
    const VnAttribute& m_root;
    const char* m_pcFile;
    const VnAttribute* m_pSection = nullptr;
    const char* m_pSectionName = "";
    bool m_bRefused = false;
};

// Everything a request may change, staged from the car and then the file.
struct Staged
{
    // The values the file carries once for all four wheels (both axles): each
    // reaches them only when the file has it, so a missing one leaves every
    // wheel (axle) with its own.
    enum Shared
    {
        // ReadFile walks the four wheel values from BRAKE_TORQUE and the four axle values from
        // SPRING_STRENGTH by offset, beside tables of element names. Reordering or inserting an
        // entry here means changing those tables too.
        BRAKE_TORQUE,
        HANDBRAKE_TORQUE,
        HANDBRAKE_INFLUENCE,
        ROLLING_DRAG,
        SPRING_STRENGTH,
        SPRING_LENGTH,
        SPRING_DAMPING,
        DRIVEABLE_EXTENSION,
        SHARED_COUNT
    };
    // Indexed like the car's wheel array; ReadFile fills it as front left, front right, rear left,
    // rear right.
    float friction[4];
    float shared[SHARED_COUNT];
    // Set only for a value the file held and the reader accepted.
    bool bShared[SHARED_COUNT] = {};
    // Steering angle 0 belongs to the front left wheel, 1 to the front right.
    float maxSteer[2], steerSpeed, restoreSteerSpeed;
    float pedalSpeed, handbrakeSpeed, gravityFactor;
    // Tells a factor read from the file apart from the one staged from the car.
    bool bGravityRead = false;
    VehicleActorSwitches actor;
    VehicleGenericParams generic;
    // Stays 0 unless the file brings a curve of at least two points; the points below are not
    // initialised until then.
    uint32_t curveCount = 0;
    TorqueCurve::Point curve[VN_VEHICLE_MAX_CURVE_POINTS];
    float torqueMultiplier, clutchTime, finalDrive;
    uint32_t topGear;
    float ratios[VN_GEAR_SLOTS];
    // The first index is 0 for the normal tyre and 1 for the handbrake tyre.
    float lateral[2][TyreModel::LATERAL_COUNT], longitudinal[2][TyreModel::LONGITUDINAL_COUNT];
};

// Fills the starting values that missing elements will keep. The four wheels, the front axle and
// the engine must exist. Shared values come from the front right wheel and the front axle, the
// same ones WriteText saves from.
void StageFromCar(VehicleBody& car, Staged& s)
{
    const VehicleWheel& fr = *car.m_apWheels[VN_WHEEL_FR];
    // Friction is staged wheel by wheel, so a wheel the file does not name gets its own value
    // back.
    for (int i = 0; i < 4; ++i) s.friction[i] = car.m_apWheels[i]->m_fFriction;
    s.shared[Staged::BRAKE_TORQUE] = fr.m_fBrakeTorque;
    s.shared[Staged::HANDBRAKE_TORQUE] = fr.m_fHandbrakeTorque;
    s.shared[Staged::HANDBRAKE_INFLUENCE] = fr.m_fHandbrakeInfluence;
    s.shared[Staged::ROLLING_DRAG] = fr.m_fRollingDrag;
    s.maxSteer[0] = car.m_apWheels[VN_WHEEL_FL]->m_fMaxSteerAngle;
    s.maxSteer[1] = fr.m_fMaxSteerAngle;
    s.steerSpeed = car.m_fSteerSpeed;
    s.restoreSteerSpeed = car.m_fRestoreSteerSpeed;
    const VehicleAxle& front = *car.m_apAxles[0];
    s.shared[Staged::SPRING_STRENGTH] = front.m_fSpringStrength;
    s.shared[Staged::SPRING_LENGTH] = front.m_fSpringLength;
    s.shared[Staged::SPRING_DAMPING] = front.m_fSpringDamping;
    s.shared[Staged::DRIVEABLE_EXTENSION] = front.m_fDriveableExtension;
    s.pedalSpeed = car.m_fPedalSpeed;
    s.handbrakeSpeed = car.m_fHandbrakeSpeed;
    s.gravityFactor = car.gravityFactor;
    s.actor = car.GetActorSwitches();
    s.generic = car.m_Generic;
    const VehicleEngine& e = *car.m_pEngine;
    s.torqueMultiplier = e.m_TorqueCurve.m_fTorqueMultiplier;
    s.clutchTime = e.m_fClutchTime;
    s.finalDrive = e.m_fFinalDrive;
    s.topGear = e.m_uiTopGear;
    // All eight slots are staged, as the file may raise the top gear and leave out the ratios of
    // the added gears.
    for (uint32_t i = 0; i < VN_GEAR_SLOTS; ++i) s.ratios[i] = e.m_afGearRatios[i];
    const TyreModel* tyres[2] = {&fr.m_Tyre, &fr.m_HandbrakeTyre};
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < TyreModel::LATERAL_COUNT; ++i) s.lateral[k][i] = tyres[k]->m_afLateral[i];
        for (int i = 0; i < TyreModel::LONGITUDINAL_COUNT; ++i) s.longitudinal[k][i] = tyres[k]->m_afLongitudinal[i];
    }
}

// Reads only the groups asked for, so a bad value in another group cannot refuse the request. Most
// results are ignored here because the reader remembers a refusal, and reading simply goes on
// after one.
void ReadFile(Reader& r, uint32_t uiFlags, Staged& s)
{
    // Steering values sit in two sections: the angles with the wheels, the speeds with the generic
    // values.
    if (uiFlags & (VN_VEHICLE_WHEELS | VN_VEHICLE_STEERING)) {
        if (r.Section("Sect_Wheels")) {
            if (uiFlags & VN_VEHICLE_WHEELS) {
                const char* const kFriction[4] = {"Wheel_FrictionFrontLeftSide", "Wheel_FrictionFrontRightSide",
                                                  "Wheel_FrictionRearLeftSide", "Wheel_FrictionRearRightSide"};
                for (int i = 0; i < 4; ++i) r.Float(kFriction[i], s.friction[i], 0.0f);
                const char* const kShared[4] = {"Wheel_BrakeTorque", "Wheel_HandBrakeTorque",
                                                "Wheel_HandBrakeInfluence", "Wheel_RollingDrag"};
                // Float returns true only for a value it took, so a missing element leaves bShared
                // false and the wheels keep their own.
                for (int i = 0; i < 4; ++i)
                    s.bShared[Staged::BRAKE_TORQUE + i] = r.Float(kShared[i], s.shared[Staged::BRAKE_TORQUE + i], 0.0f);
            }
            if (uiFlags & VN_VEHICLE_STEERING) {
                // No lower bound, so negative angles are accepted.
                r.Float("Wheel_MaxSteerAngleLeft", s.maxSteer[0]);
                r.Float("Wheel_MaxSteerAngleRight", s.maxSteer[1]);
            }
        }
    }
    if (uiFlags & VN_VEHICLE_SUSPENSION) {
        if (r.Section("Sect_Suspension")) {
            const char* const kShared[4] = {"Susp_SpringStrength", "Susp_SpringLength", "Susp_SpringDamping",
                                            "Susp_DriveableExt"};
            for (int i = 0; i < 4; ++i)
                s.bShared[Staged::SPRING_STRENGTH + i] =
                    r.Float(kShared[i], s.shared[Staged::SPRING_STRENGTH + i], 0.0f);
        }
    }
    // Five groups share this one section, so it is looked up when at least one of them is asked
    // for.
    const uint32_t uiGeneric = VN_VEHICLE_GENERIC | VN_VEHICLE_STEERING | VN_VEHICLE_CENTRE_OF_MASS |
                               VN_VEHICLE_INERTIA | VN_VEHICLE_FORCE_OFFSET;
    if ((uiFlags & uiGeneric) && r.Section("Sect_Generic")) {
        VehicleGenericParams& g = s.generic;
        if (uiFlags & VN_VEHICLE_GENERIC) {
            r.Float("Gen_PedalSpeed", s.pedalSpeed, 0.0f);
            r.Float("Gen_HandbrakeSpeed", s.handbrakeSpeed, 0.0f);
            r.Float("Gen_HandbrakeAfterTouch", s.actor.m_fTurnHandbrake);
            r.Float("Gen_DefaultAfterTouch", s.actor.m_fTurnNormal);
            // The three switches are hexadecimal words, unlike the decimal numbers around them.
            r.Unsigned("Gen_AirOrientateCar", s.actor.m_bAutoLevel);
            r.Unsigned("Gen_OverrideCollision", s.actor.m_bContactKinds);
            r.Unsigned("Gen_EnableAnims", s.actor.m_bReactionsEnabled);
            r.Float("Gen_AirDrag", g.m_fAirDrag);
            r.Float("Gen_DriveRatio", g.m_fDriveRatio);
            // The one generic number that must be strictly above zero; a mass of 0 refuses the
            // request.
            r.Float("Gen_CarMass", g.m_fCarMass, 0.0f, true);
            r.Float("Gen_DragConst", g.m_fDragConstant, 0.0f);
            r.Float("Gen_Restitution", g.m_fRestitution, 0.0f);
            r.Float("Gen_sFriction", g.m_fStaticFriction, 0.0f);
            r.Float("Gen_dFriction", g.m_fDynamicFriction, 0.0f);
            float f = s.gravityFactor;
            // Takes any finite factor, negative ones too, and notes that the file had one so that
            // ApplyStaged sets it.
            if (r.Floats("Gen_GravityMul", &f, 1)) {
                s.gravityFactor = f;
                s.bGravityRead = true;
            }
        }
        if (uiFlags & VN_VEHICLE_STEERING) {
            r.Float("Gen_SteerSpeed", s.steerSpeed, 0.0f);
            r.Float("Gen_RestoreSteerSpeed", s.restoreSteerSpeed, 0.0f);
        }
        if (uiFlags & VN_VEHICLE_CENTRE_OF_MASS) r.Vector("Gen_CenterOfMass", g.m_vCentreOfMass);
        if (uiFlags & VN_VEHICLE_INERTIA) r.Vector("Gen_Inertia", g.m_vInertia, true);
        if (uiFlags & VN_VEHICLE_FORCE_OFFSET) r.Vector("Force_Offset", g.m_vForceOffset);
    }
    if ((uiFlags & VN_VEHICLE_ENGINE) && r.Section("Sect_Engine")) {
        // Stays 0 when the element is missing. A count of 0 or 1 is no refusal: the car simply
        // keeps its own curve.
        uint32_t uiPoints = 0;
        r.Unsigned("TC_Num_Points", uiPoints);
        // Keeps the loop below inside the staged curve array.
        if (uiPoints > VN_VEHICLE_MAX_CURVE_POINTS) {
            r.Refuse("TC_Num_Points", "is larger than a torque curve can be");
        } else if (uiPoints >= 2) {
            s.curveCount = uiPoints;
            for (uint32_t i = 0; i < uiPoints; ++i) {
                VnString torque, rpm;
                VnFormatCArgs(torque, "TC_Torque_Point_%u", i);
                VnFormatCArgs(rpm, "TC_RPM_Point_%u", i);
                // A point without its values would take an undefined place in the curve.
                r.Floats(torque.GetCStr(), &s.curve[i].torque, 1, true);
                // The sign is tested only after a successful read, since a failed one leaves the
                // point's rpm uninitialised. The points may come in any order, as AddPoint sorts
                // them later.
                if (r.Floats(rpm.GetCStr(), &s.curve[i].rpm, 1, true) && s.curve[i].rpm < 0.0f)
                    r.Refuse(rpm.GetCStr(), "must not be below zero");
            }
        }
        r.Float("TC_Torque_Mul", s.torqueMultiplier);
        r.Float("Gear_Clutch_Timer", s.clutchTime, 0.0f);
        r.Float("Gear_Final_Drive", s.finalDrive, 0.0f, true);
        // Read into a local, so a count out of range never becomes the bound of the ratio loop.
        uint32_t uiTop = s.topGear;
        if (r.Unsigned("Gear_Num", uiTop)) {
            // 7 is the largest count, as reverse takes the eighth slot of the table.
            if (uiTop < 1 || uiTop > VN_GEAR_SLOTS - 1) {
                r.Refuse("Gear_Num", "names more gears than the gearbox has (1 to 7)");
            } else {
                s.topGear = uiTop;
            }
        }
        // Runs after the gear count is known, so it covers the file's own top gear: a count of 6
        // looks for Gear_Ratio_0, the reverse, up to Gear_Ratio_6.
        for (uint32_t i = 0; i <= s.topGear && i < VN_GEAR_SLOTS; ++i) {
            VnString name;
            VnFormatCArgs(name, "Gear_Ratio_%u", i);
            // Negative ratios are fine, as reverse has one, but zero would make WheelSpeedFromRpm
            // divide by zero.
            if (r.Floats(name.GetCStr(), &s.ratios[i], 1) && s.ratios[i] == 0.0f)
                r.Refuse(name.GetCStr(), "must not be zero");
        }
    }
    if ((uiFlags & VN_VEHICLE_TYRES) && r.Section("Sect_Pacejka")) {
        // Each set must hold exactly its number of coefficients; a missing set keeps the staged
        // one.
        r.Floats("Pacejka_Lat", s.lateral[0], TyreModel::LATERAL_COUNT);
        r.Floats("Pacejka_Long", s.longitudinal[0], TyreModel::LONGITUDINAL_COUNT);
        r.Floats("Pacejka_Lat_Handbrake", s.lateral[1], TyreModel::LATERAL_COUNT);
        r.Floats("Pacejka_Long_Handbrake", s.longitudinal[1], TyreModel::LONGITUDINAL_COUNT);
    }
}

// Writes the staged values to the car without checking them again, so it may run only when the
// reader refused nothing.
void ApplyStaged(VehicleBody& car, uint32_t uiFlags, const Staged& s)
{
    VehicleWheel* const* w = car.m_apWheels;
    if (uiFlags & VN_VEHICLE_WHEELS) {
        for (int i = 0; i < 4; ++i) {
            // Needs no flag like the shared values below, since each slot started from this
            // wheel's own friction.
            w[i]->m_fFriction = s.friction[i];
            if (s.bShared[Staged::BRAKE_TORQUE]) w[i]->m_fBrakeTorque = s.shared[Staged::BRAKE_TORQUE];
            if (s.bShared[Staged::HANDBRAKE_TORQUE]) w[i]->m_fHandbrakeTorque = s.shared[Staged::HANDBRAKE_TORQUE];
            if (s.bShared[Staged::HANDBRAKE_INFLUENCE])
                w[i]->m_fHandbrakeInfluence = s.shared[Staged::HANDBRAKE_INFLUENCE];
            if (s.bShared[Staged::ROLLING_DRAG]) w[i]->m_fRollingDrag = s.shared[Staged::ROLLING_DRAG];
        }
    }
    if (uiFlags & VN_VEHICLE_STEERING) {
        w[VN_WHEEL_FL]->m_fMaxSteerAngle = s.maxSteer[0];
        w[VN_WHEEL_FR]->m_fMaxSteerAngle = s.maxSteer[1];
    }
    if (uiFlags & VN_VEHICLE_SUSPENSION) {
        // One value from the file reaches both axles; without it each axle keeps its own, even
        // where front and rear differ.
        for (VehicleAxle* a : car.m_apAxles) {
            if (s.bShared[Staged::SPRING_STRENGTH]) a->m_fSpringStrength = s.shared[Staged::SPRING_STRENGTH];
            if (s.bShared[Staged::SPRING_LENGTH]) a->m_fSpringLength = s.shared[Staged::SPRING_LENGTH];
            if (s.bShared[Staged::SPRING_DAMPING]) a->m_fSpringDamping = s.shared[Staged::SPRING_DAMPING];
            if (s.bShared[Staged::DRIVEABLE_EXTENSION])
                a->m_fDriveableExtension = s.shared[Staged::DRIVEABLE_EXTENSION];
        }
    }
    // Starts from the car's present values, so groups that were not asked for go back unchanged
    // through the single ApplyGenericParams call, which is made whatever the flags are.
    VehicleGenericParams copy = car.m_Generic;
    if (uiFlags & VN_VEHICLE_GENERIC) {
        car.m_fPedalSpeed = s.pedalSpeed;
        car.m_fHandbrakeSpeed = s.handbrakeSpeed;
        car.SetActorSwitches(s.actor);
        copy.m_fAirDrag = s.generic.m_fAirDrag;
        copy.m_fDriveRatio = s.generic.m_fDriveRatio;
        copy.m_fCarMass = s.generic.m_fCarMass;
        copy.m_fDragConstant = s.generic.m_fDragConstant;
        copy.m_fRestitution = s.generic.m_fRestitution;
        copy.m_fStaticFriction = s.generic.m_fStaticFriction;
        copy.m_fDynamicFriction = s.generic.m_fDynamicFriction;
    }
    if (uiFlags & VN_VEHICLE_STEERING) {
        car.m_fSteerSpeed = s.steerSpeed;
        car.m_fRestoreSteerSpeed = s.restoreSteerSpeed;
    }
    if (uiFlags & VN_VEHICLE_CENTRE_OF_MASS) copy.m_vCentreOfMass = s.generic.m_vCentreOfMass;
    if (uiFlags & VN_VEHICLE_INERTIA) copy.m_vInertia = s.generic.m_vInertia;
    if (uiFlags & VN_VEHICLE_FORCE_OFFSET) copy.m_vForceOffset = s.generic.m_vForceOffset;
    car.ApplyGenericParams(copy);
    // After the generic values, which put the gravity factor back to 1: the
    // file's factor would otherwise never last.
    if ((uiFlags & VN_VEHICLE_GENERIC) && s.bGravityRead) car.SetGravityFactor(s.gravityFactor);
    if (uiFlags & VN_VEHICLE_ENGINE) {
        VehicleEngine& e = *car.m_pEngine;
        if (s.curveCount >= 2) {
            // Clear drops the points but keeps their storage. AddPoint then sorts the new ones by
            // rpm, and of two points at the same rpm the later torque stays.
            e.m_TorqueCurve.Clear();
            for (uint32_t i = 0; i < s.curveCount; ++i) e.m_TorqueCurve.AddPoint(s.curve[i].rpm, s.curve[i].torque);
        }
        e.m_TorqueCurve.SetTorqueMultiplier(s.torqueMultiplier);
        e.m_fClutchTime = s.clutchTime;
        e.m_fFinalDrive = s.finalDrive;
        e.m_uiTopGear = s.topGear;
        // Slots above the top gear keep the ratios they had.
        for (uint32_t i = 0; i <= s.topGear && i < VN_GEAR_SLOTS; ++i) e.m_afGearRatios[i] = s.ratios[i];
        // A car in sixth gear is put into fifth at once, without the clutch delay, when the new
        // top gear is 5. Neutral is -1 and so stays as it is.
        if (e.m_iGear > static_cast<int32_t>(s.topGear)) e.SetGear(static_cast<int32_t>(s.topGear), 1);
    }
    if (uiFlags & VN_VEHICLE_TYRES) {
        // All four wheels get the same two sets, one for normal running and one for the handbrake
        // tyre.
        for (VehicleWheel* p : car.m_apWheels) {
            p->m_Tyre.SetLateralCoefficients(s.lateral[0]);
            p->m_Tyre.SetLongitudinalCoefficients(s.longitudinal[0]);
            p->m_HandbrakeTyre.SetLateralCoefficients(s.lateral[1]);
            p->m_HandbrakeTyre.SetLongitudinalCoefficients(s.longitudinal[1]);
        }
    }
}
} // namespace

// Builds the whole document in memory and sets out only once it has been saved in full. Friction
// is written for each wheel and the steering angle for both front wheels. The other wheel values
// and the tyres come from the front right wheel and the suspension from the front axle, so
// differences on the others are not kept.
bool VehicleParams::WriteText(VehicleBody& car, VnString& out)
{
    if (!car.m_pEngine) return false;
    VnXmlDocument document;
    VnAttribute& root = document.GetRoot();
    // LoadText accepts a document only under this root name.
    root.SetName("Sect_Root");
    Writer w(root);
    VehicleWheel* const* wheels = car.m_apWheels;
    const VehicleWheel& fr = *wheels[VN_WHEEL_FR];
    w.Section("Sect_Wheels");
    w.Float("Wheel_FrictionFrontLeftSide", wheels[VN_WHEEL_FL]->m_fFriction);
    w.Float("Wheel_FrictionFrontRightSide", fr.m_fFriction);
    w.Float("Wheel_FrictionRearLeftSide", wheels[VN_WHEEL_RL]->m_fFriction);
    w.Float("Wheel_FrictionRearRightSide", wheels[VN_WHEEL_RR]->m_fFriction);
    w.Float("Wheel_MaxSteerAngleLeft", wheels[VN_WHEEL_FL]->m_fMaxSteerAngle);
    w.Float("Wheel_MaxSteerAngleRight", fr.m_fMaxSteerAngle);
    w.Float("Wheel_BrakeTorque", fr.m_fBrakeTorque);
    w.Float("Wheel_HandBrakeTorque", fr.m_fHandbrakeTorque);
    w.Float("Wheel_HandBrakeInfluence", fr.m_fHandbrakeInfluence);
    w.Float("Wheel_RollingDrag", fr.m_fRollingDrag);
    const VehicleAxle& front = *car.m_apAxles[0];
    w.Section("Sect_Suspension");
    w.Float("Susp_SpringStrength", front.m_fSpringStrength);
    w.Float("Susp_SpringLength", front.m_fSpringLength);
    w.Float("Susp_SpringDamping", front.m_fSpringDamping);
    w.Float("Susp_DriveableExt", front.m_fDriveableExtension);
    const VehicleActorSwitches actor = car.GetActorSwitches();
    const VehicleGenericParams& g = car.m_Generic;
    w.Section("Sect_Generic");
    w.Float("Gen_SteerSpeed", car.m_fSteerSpeed);
    w.Float("Gen_RestoreSteerSpeed", car.m_fRestoreSteerSpeed);
    w.Float("Gen_PedalSpeed", car.m_fPedalSpeed);
    w.Float("Gen_HandbrakeSpeed", car.m_fHandbrakeSpeed);
    w.Float("Gen_HandbrakeAfterTouch", actor.m_fTurnHandbrake);
    w.Float("Gen_DefaultAfterTouch", actor.m_fTurnNormal);
    w.Unsigned("Gen_AirOrientateCar", actor.m_bAutoLevel);
    w.Unsigned("Gen_OverrideCollision", actor.m_bContactKinds);
    w.Unsigned("Gen_EnableAnims", actor.m_bReactionsEnabled);
    w.Float("Gen_AirDrag", g.m_fAirDrag);
    w.Float("Gen_DriveRatio", g.m_fDriveRatio);
    w.Float("Gen_CarMass", g.m_fCarMass);
    w.Float("Gen_DragConst", g.m_fDragConstant);
    w.Vector("Gen_CenterOfMass", g.m_vCentreOfMass);
    w.Vector("Gen_Inertia", g.m_vInertia);
    w.Float("Gen_Restitution", g.m_fRestitution);
    w.Float("Gen_sFriction", g.m_fStaticFriction);
    w.Float("Gen_dFriction", g.m_fDynamicFriction);
    w.Vector("Force_Offset", g.m_vForceOffset);
    w.Float("Gen_GravityMul", car.gravityFactor);
    const VehicleEngine& e = *car.m_pEngine;
    w.Section("Sect_Engine");
    // The count goes out in hexadecimal, so the nine default points give "00000009 ".
    w.Unsigned("TC_Num_Points", e.m_TorqueCurve.GetCount());
    for (uint32_t i = 0; i < e.m_TorqueCurve.GetCount(); ++i) {
        w.Indexed("TC_Torque_Point", static_cast<int>(i), e.m_TorqueCurve.GetPoint(i).torque);
        w.Indexed("TC_RPM_Point", static_cast<int>(i), e.m_TorqueCurve.GetPoint(i).rpm);
    }
    // The curve's extra multiplier is not written, nor does ReadFile look for one.
    w.Float("TC_Torque_Mul", e.m_TorqueCurve.m_fTorqueMultiplier);
    w.Float("Gear_Clutch_Timer", e.m_fClutchTime);
    w.Float("Gear_Final_Drive", e.m_fFinalDrive);
    w.Unsigned("Gear_Num", e.m_uiTopGear);
    // Slot 0 is reverse, so a top gear of 6 writes seven ratios.
    for (uint32_t i = 0; i <= e.m_uiTopGear && i < VN_GEAR_SLOTS; ++i)
        w.Indexed("Gear_Ratio", static_cast<int>(i), e.m_afGearRatios[i]);
    w.Section("Sect_Pacejka");
    w.Floats("Pacejka_Lat", fr.m_Tyre.m_afLateral, TyreModel::LATERAL_COUNT);
    w.Floats("Pacejka_Long", fr.m_Tyre.m_afLongitudinal, TyreModel::LONGITUDINAL_COUNT);
    w.Floats("Pacejka_Lat_Handbrake", fr.m_HandbrakeTyre.m_afLateral, TyreModel::LATERAL_COUNT);
    w.Floats("Pacejka_Long_Handbrake", fr.m_HandbrakeTyre.m_afLongitudinal, TyreModel::LONGITUDINAL_COUNT);
    VnStringStream stream("vehicle parameters");
    if (document.Save(&stream) != 1) return false;
    out = stream.GetText();
    return true;
}

// Returns 1 only when the complete text has been written and put in place. The text is built
// before any file is opened, so a car that cannot be written leaves the old file alone.
int32_t VehicleParams::Save(const char* pcFileName, VehicleBody* pCar)
{
    if (!pcFileName || !pCar) return 0;
    VnString text;
    if (!WriteText(*pCar, text)) return 0;
    const size_t uiLength = text.GetLength();
    // Through the file manager the path is confined to the data root and the
    // user's folders; the old file is replaced only by a whole new one.
    if (VnFileManager* pFiles = VnFileManager::GetInstance()) {
        VnStream* pStream = pFiles->OpenReplacement(pcFileName);
        if (!pStream) return 0;
        size_t uiWritten = 0;
        // A short write counts as a failure, even if the call itself reports success.
        const int iWritten = pStream->Write(uiLength, text.GetCStr(), &uiWritten) && uiWritten == uiLength;
        // CloseReplacement stands first in the condition so that it runs after a failed write too;
        // iWritten tells it whether the new text is whole.
        return pFiles->CloseReplacement(pStream, iWritten) && iWritten ? 1 : 0;
    }
    // Without a file manager the text first goes to a file beside the target, "car.xml.saving" for
    // "car.xml", and takes the target's name only at the commit below.
    const std::string temporary = std::string(pcFileName) + ".saving";
    const int iFile = VnHostFileOpenReplacement(temporary.c_str());
    if (iFile < 0) {
        VnLog("Vehicle parameters \"%s\" could not be created", pcFileName);
        return 0;
    }
    if (VnHostFileWrite(iFile, text.GetCStr(), uiLength) != static_cast<int64_t>(uiLength)) {
        VnHostFileAbandonReplacement(iFile, temporary.c_str());
        VnLog("Vehicle parameters \"%s\" could not be written whole; the previous file is kept", pcFileName);
        return 0;
    }
    return VnHostFileCommitReplacement(iFile, temporary.c_str(), pcFileName) ? 1 : 0;
}

int32_t VehicleParams::Load(const char* pcFileName)
{
    // Cleared first, so after a failed load Apply does nothing instead of using the document
    // loaded before.
    m_bLoaded = 0;
    if (!pcFileName) return 0;
    std::string text;
    if (VnFileManager* pFiles = VnFileManager::GetInstance()) {
        VnStream* pStream = pFiles->OpenRead(pcFileName, 0);
        if (!pStream) return 0;
        const int64_t iSize = pStream->GetSize();
        // An empty or oversized file leaves text empty, which the shared test further down
        // reports.
        if (iSize > 0 && iSize <= kLargestFile) {
            text.resize(static_cast<size_t>(iSize));
            size_t uiRead = 0;
            // A short read clears the text, so a truncated document never gets to the parser.
            if (!pStream->Read(text.size(), text.data(), &uiRead) || uiRead != text.size()) text.clear();
        }
        // The stream belongs to this method once opened and is deleted whether or not the read
        // succeeded.
        delete pStream;
    } else {
        const int iFile = VnHostFileOpenRead(pcFileName);
        if (iFile < 0) return 0;
        const int64_t iSize = VnHostFileSize(iFile);
        if (iSize > 0 && iSize <= kLargestFile) {
            text.resize(static_cast<size_t>(iSize));
            if (VnHostFileRead(iFile, text.data(), text.size()) != iSize) text.clear();
        }
        VnHostFileClose(iFile);
    }
    if (text.empty()) {
        VnLog("Vehicle parameters \"%s\" could not be read (empty, too large or cut short)", pcFileName);
        return 0;
    }
    // The file name goes along only to label the log messages.
    return LoadText(text.c_str(), pcFileName);
}

// Can be called directly with text from elsewhere. The parsed document stays in the object, so one
// load can serve several Apply calls with different cars or flags.
int32_t VehicleParams::LoadText(const char* pcText, const char* pcName)
{
    m_bLoaded = 0;
    m_fileName = pcName ? pcName : "";
    m_Document.Clear();
    VnStringStream stream(VnString(pcText), m_fileName.GetCStr());
    if (m_Document.Load(&stream) != 1) {
        VnLog("Vehicle parameters \"%s\" are not a readable document (line %d)", m_fileName.GetCStr(),
              m_Document.GetErrorLine());
        return 0;
    }
    // Another root name is turned away here, since the reader's search would otherwise just find
    // no sections and Apply would report success.
    if (!(m_Document.GetRoot().GetName() == "Sect_Root")) {
        VnLog("Vehicle parameters \"%s\" have no \"Sect_Root\"", m_fileName.GetCStr());
        return 0;
    }
    // Set only after both checks, as Apply relies on it alone to know that the document is usable.
    m_bLoaded = 1;
    return 1;
}

// Takes the request whole or not at all: one bad tyre coefficient also holds back good wheel
// values asked for in the same call. A missing section or element is no failure and still returns
// 1.
int32_t VehicleParams::Apply(VehicleBody* pCar, uint32_t uiFlags)
{
    if (!m_bLoaded || !pCar || !pCar->m_pEngine) return 0;
    Staged staged;
    // Must come before ReadFile, because missing elements keep what is staged here and most of
    // these fields have no value of their own.
    StageFromCar(*pCar, staged);
    Reader reader(m_Document.GetRoot(), m_fileName.GetCStr());
    ReadFile(reader, uiFlags, staged);
    // Up to this point only the staged copy has changed, so leaving here keeps the car as it was.
    if (reader.Refused()) return 0;
    ApplyStaged(*pCar, uiFlags, staged);
    return 1;
}
