// A vehicle parameter file: the tunable values of a car saved to the engine's
// XML form (root "Sect_Root" with the sections "Sect_Wheels",
// "Sect_Suspension", "Sect_Generic", "Sect_Engine" and "Sect_Pacejka"), and
// such a file loaded and applied to a car, whole or by sections.
//
// The file is outside input: Apply checks every value of the sections it is
// asked for before it changes anything, and refuses the whole request, with a
// message naming the file and the field, when a value is not a number, out of
// its range (gears past the table, masses, ratios or lengths that must be
// positive) or a torque-curve point is missing. A missing section or element
// leaves its values as they are.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/xml/VnXmlDocument.h"

class VehicleBody;

// Section flags of Apply.
enum : uint32_t
{
    VN_VEHICLE_SUSPENSION = 0x01,
    VN_VEHICLE_WHEELS = 0x02,
    VN_VEHICLE_ENGINE = 0x04,
    VN_VEHICLE_GENERIC = 0x08,
    VN_VEHICLE_TYRES = 0x10,
    VN_VEHICLE_CENTRE_OF_MASS = 0x20,
    VN_VEHICLE_FORCE_OFFSET = 0x40,
    VN_VEHICLE_INERTIA = 0x80,
    VN_VEHICLE_STEERING = 0x100,
    VN_VEHICLE_ALL = 0x1FF,
};

// Torque curves longer than this are not ours.
inline constexpr uint32_t VN_VEHICLE_MAX_CURVE_POINTS = 64;

class VehicleParams
{
public:
    VehicleParams() = default;
    virtual ~VehicleParams() = default;
    VehicleParams(const VehicleParams&) = delete;
    VehicleParams& operator=(const VehicleParams&) = delete;

    // 1 when the file was read and its root is "Sect_Root".
    virtual int32_t Load(const char* pcFileName);
    // Writes the car's values; an existing file is replaced only once the new
    // one is written whole. 1 when written.
    virtual int32_t Save(const char* pcFileName, VehicleBody* pCar);
    // 1 when the sections were applied, 0 (nothing changed) when not loaded or refused.
    virtual int32_t Apply(VehicleBody* pCar, uint32_t uiFlags);

    // The same from text already in memory (the loader's second half).
    int32_t LoadText(const char* pcText, const char* pcName);
    // The file's text for the car.
    static bool WriteText(VehicleBody& car, VnString& out);

    VnXmlDocument m_Document;
    int32_t m_bLoaded = 0;
    VnString m_fileName;
};
