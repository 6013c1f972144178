// The vehicle's files: the parameter file's round trip, refusals and section flags, and recorded
// drives, their frame words, damaged or empty files and names.
#include "tests/physics/vehicles_fixture.h"

TEST(VehicleRecording, FrameWordsPackAndNeutralSurvives)
{
    EXPECT_EQ(VnVehicleQuantize(0.0f, -1, 1, 8), 31u);
    EXPECT_NEAR(VnVehicleDequantize(31, -1, 1, 8), -0.015873f, 1e-6f);
    EXPECT_EQ(VnVehicleQuantize(1.0f, 0, 1, 4), 15u);
    EXPECT_EQ(VnVehicleDequantize(15, 0, 1, 4), 1.0f);
    // Out of range values stay inside their field.
    EXPECT_EQ(VnVehicleQuantize(2.0f, 0, 1, 4), 15u);
    EXPECT_EQ(VnVehicleQuantize(-3.0f, 0, 1, 4), 0u);
    // A value that is not a number is taken as the low end.
    EXPECT_EQ(VnVehicleQuantize(std::numeric_limits<float>::quiet_NaN(), 0, 1, 4), 0u);
    EXPECT_EQ(VnVehicleQuantize(std::numeric_limits<float>::quiet_NaN(), -1, 1, 8), 0u);
    auto car = VnTestMakeCar(0, 0, 0);
    car->m_fAcceleratorTarget = 2.0f; // would spill into the brake's bits unclamped
    VehicleFrame f;
    f.m_uiWordB = 0xF0000000u;
    for (int32_t iGear = -1; iGear <= 7; ++iGear) {
        car->m_pEngine->m_uiTopGear = 7;
        car->m_pEngine->SetGear(iGear, 1);
        for (int i = 0; i < 4; ++i) {
            car->m_apWheels[i]->m_fSideSlipAmount = static_cast<float>(i + 1) / 15.0f;
            car->m_apWheels[i]->m_fForwardSlipAmount = static_cast<float>(i + 5) / 15.0f;
        }
        car->RecordFrame(f);
        EXPECT_EQ(f.m_uiWordA & 0xFFu, 0x0Fu);
        EXPECT_EQ(f.m_uiWordB & 0xF0000000u, 0xF0000000u);
        car->m_pEngine->SetGear(3, 1);
        car->ApplyInterpolatedFrame(f, f, 0.0f);
        EXPECT_EQ(car->m_pEngine->m_iGear, iGear);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(car->m_apWheels[i]->m_fSideSlipAmount, static_cast<float>(i + 1) / 15.0f);
            EXPECT_FLOAT_EQ(car->m_apWheels[i]->m_fForwardSlipAmount, static_cast<float>(i + 5) / 15.0f);
        }
    }
}

// A two-frame recording of "RedCar" is 20 + 6 + 2 x 60 = 146 bytes: magic (0), version (4), frame size (8),
// count (12), name length (16), the name (20), the frames (26). Each damage is refused and the three frames
// held before stay; the bytes as saved are taken.
TEST(VehicleBodyRecording, EachDamageToTheHeaderOrLengthIsRefusedAndTheHeldFramesStay)
{
    VnTestUserHome home;
    auto car = RedCar();
    VehicleRecording two(*car);
    ASSERT_NO_FATAL_FAILURE(RecordFrames(two, 2, 2, "two"));
    std::ifstream in(VehicleRecording::PathFor("two"), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 146u);
    auto word = [](std::vector<uint8_t> b, size_t uiAt, uint32_t u) {
        for (int i = 0; i < 4; ++i) b[uiAt + i] = static_cast<uint8_t>(u >> (8 * i));
        return b;
    };
    auto byteAt = [](std::vector<uint8_t> b, size_t uiAt, uint8_t c) {
        b[uiAt] = c;
        return b;
    };
    const uint32_t uiFrameSize = bytes[8] | (bytes[9] << 8) | (bytes[10] << 16) | (bytes[11] << 24);
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    const struct
    {
        const char* pcWhat;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"magic", byteAt(bytes, 0, static_cast<uint8_t>(bytes[0] + 1))},
        {"frame size", word(bytes, 8, uiFrameSize + 4)},
        {"name length 256", word(bytes, 16, 256)},
        {"name length 5", word(bytes, 16, 5)},
        {"name", byteAt(bytes, 20, 'r')},
        {"count 3", word(bytes, 12, 3)},
        {"count 1", word(bytes, 12, 1)},
        {"a byte more", longer},
    };
    VehicleRecording held(*car);
    ASSERT_NO_FATAL_FAILURE(RecordFrames(held, 3, 3));
    for (const auto& c : cases) {
        EXPECT_FALSE(held.Decode(c.bytes.data(), c.bytes.size(), c.pcWhat)) << c.pcWhat;
        EXPECT_EQ(held.GetCount(), 3u) << c.pcWhat;
    }
    EXPECT_TRUE(held.Decode(bytes.data(), bytes.size(), "as saved"));
    EXPECT_EQ(held.GetCount(), 2u);
}

// A recording's name: letters, digits, '_', '-' and '.' (not first), at most 255 of them.
TEST(VehicleBodyRecording, ANameIsTakenOnlyFromItsOwnLettersAndLength)
{
    VnTestUserHome home;
    const struct
    {
        std::string name;
        bool bTaken;
    } cases[] = {
        {"", false},
        {"a b", false},
        {"a/b", false},
        {"..", false},
        {".a", false},
        {"a:b", false},
        {"Az_09-x.rec", true},
        {"z", true},
        {"Z", true},
        {"0", true},
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
    };
    for (const auto& c : cases) {
        const std::string path = VehicleRecording::PathFor(c.name.c_str());
        EXPECT_EQ(path, c.bTaken ? home.GameFolder() + "Recordings/" + c.name : std::string()) << c.name;
    }
    EXPECT_EQ(VehicleRecording::PathFor(nullptr), "");
}

// A recording file that reads as nothing is not loaded (what was held stays), and a save whose file cannot be
// made (a plain file stands where the recordings' folder goes) reports its failure.
TEST(VehicleBodyRecording, AnEmptyFileIsNotLoadedAndASaveThatCannotBeMadeFails)
{
    VnTestUserHome home;
    auto car = RedCar();
    VehicleRecording recording(*car);
    ASSERT_NO_FATAL_FAILURE(RecordFrames(recording, 2, 1, "one"));
    VehicleRecording loaded(*car);
    ASSERT_TRUE(loaded.Load("one"));
    ASSERT_EQ(loaded.GetCount(), 1u);
    std::ofstream(VehicleRecording::PathFor("empty")).flush();
    EXPECT_FALSE(loaded.Load("empty"));
    EXPECT_EQ(loaded.GetCount(), 1u);
    EXPECT_FALSE(loaded.Load("missing"));
    EXPECT_EQ(loaded.GetCount(), 1u);

    const std::string folder = home.GameFolder() + "Recordings";
    for (const char* pcName : {"one", "empty"}) std::remove((folder + "/" + pcName).c_str());
    ASSERT_EQ(std::remove(folder.c_str()), 0);
    std::ofstream(folder) << "not a folder";
    EXPECT_FALSE(recording.Save("two"));
}

TEST_F(ParamsFile, RoundTripThroughTheFile)
{
    auto car = VnTestMakeCar(0, 0, 0);
    car->m_apWheels[VN_WHEEL_FR]->m_fBrakeTorque = 2500.0f;
    car->m_apWheels[VN_WHEEL_RL]->m_fFriction = 4.25f;
    car->m_apAxles[0]->m_fSpringStrength = 32.5f;
    car->m_Generic.m_fCarMass = 1300.0f;
    car->m_pEngine->m_uiTopGear = 5;
    car->m_pEngine->m_afGearRatios[5] = 1.25f;
    car->m_pEngine->m_TorqueCurve.AddPoint(7000.0f, 150.0f);
    car->SetGravityFactor(1.5f);
    car->m_Generic.m_fAirDrag = -6.5f;
    car->m_Generic.m_fDragConstant = 0.07f;
    const std::string text = Text(*car);
    EXPECT_NE(text.find("<Gen_AirDrag>-6.500000 </Gen_AirDrag>"), std::string::npos);
    EXPECT_NE(text.find("<Gen_AirOrientateCar>00000001 </Gen_AirOrientateCar>"), std::string::npos);
    EXPECT_NE(text.find("<TC_RPM_Point_0>1000.000000 </TC_RPM_Point_0>"), std::string::npos);
    ASSERT_EQ(VehicleParams().Save(Path("car.xml").c_str(), car.get()), 1);
    VehicleParams params;
    ASSERT_EQ(params.Load(Path("car.xml").c_str()), 1);
    auto fresh = VnTestMakeCar(0, 0, 0);
    ASSERT_EQ(params.Apply(fresh.get(), VN_VEHICLE_ALL), 1);
    for (VehicleWheel* p : fresh->m_apWheels) EXPECT_EQ(p->m_fBrakeTorque, 2500.0f); // FR's, once for all four
    EXPECT_EQ(fresh->m_apWheels[VN_WHEEL_RL]->m_fFriction, 4.25f);
    EXPECT_EQ(fresh->m_apAxles[1]->m_fSpringStrength, 32.5f); // the rear takes the front's
    EXPECT_EQ(fresh->mass, 1300.0f);
    EXPECT_EQ(fresh->m_pEngine->m_uiTopGear, 5u);
    EXPECT_EQ(fresh->m_pEngine->m_afGearRatios[5], 1.25f);
    EXPECT_EQ(fresh->m_pEngine->m_TorqueCurve.GetCount(), 10u);
    EXPECT_EQ(fresh->m_pEngine->m_TorqueCurve.GetMaxRpm(), 7000.0f);
    EXPECT_EQ(fresh->gravityFactor, 1.5f); // the file's factor lasts
    EXPECT_EQ(fresh->m_Generic.m_fAirDrag, -6.5f);
    EXPECT_EQ(fresh->m_Generic.m_fDragConstant, 0.07f);
    EXPECT_EQ(Text(*fresh), text);
    // A root other than "Sect_Root" is not loaded, and then nothing applies.
    VehicleParams other;
    EXPECT_EQ(other.LoadText("<?xml version=\"1.0\"?>\n<Root></Root>\n", "other"), 0);
    EXPECT_EQ(other.Apply(fresh.get(), VN_VEHICLE_ALL), 0);
}

TEST_F(ParamsFile, BadValuesAreRefusedWholeAndChangeNothing)
{
    auto car = VnTestMakeCar(0, 0, 0);
    const std::string good = Text(*car);
    struct Case
    {
        const char* what;
        std::string text;
        uint32_t uiFlags;
    };
    const Case cases[] = {
        {"gears past the table", Replace(good, "<Gear_Num>00000006 ", "<Gear_Num>00000008 "), VN_VEHICLE_ALL},
        {"no gears", Replace(good, "<Gear_Num>00000006 ", "<Gear_Num>00000000 "), VN_VEHICLE_ENGINE},
        {"zero mass", Replace(good, "<Gen_CarMass>1140.000000 ", "<Gen_CarMass>0.000000 "), VN_VEHICLE_ALL},
        {"negative mass", Replace(good, "<Gen_CarMass>1140.000000 ", "<Gen_CarMass>-5.000000 "), VN_VEHICLE_ALL},
        {"NaN mass", Replace(good, "<Gen_CarMass>1140.000000 ", "<Gen_CarMass>nan "), VN_VEHICLE_ALL},
        {"negative spring", Replace(good, "<Susp_SpringLength>0.120000 ", "<Susp_SpringLength>-0.1 "),
         VN_VEHICLE_SUSPENSION},
        {"zero ratio", Replace(good, "<Gear_Ratio_2>2.900000 ", "<Gear_Ratio_2>0.000000 "), VN_VEHICLE_ENGINE},
        {"zero final drive", Replace(good, "<Gear_Final_Drive>2.740000 ", "<Gear_Final_Drive>0 "), VN_VEHICLE_ENGINE},
        {"missing torque point", Replace(good, "<TC_Torque_Point_3>", "<TC_Torque_Pt_3>"), VN_VEHICLE_ENGINE},
        {"too many points", Replace(good, "<TC_Num_Points>00000009 ", "<TC_Num_Points>00000041 "), VN_VEHICLE_ENGINE},
        {"short tyre block", Replace(good, "<Pacejka_Lat>2.100000 ", "<Pacejka_Lat>"), VN_VEHICLE_TYRES},
        {"not hexadecimal", Replace(good, "<Gen_EnableAnims>00000001 ", "<Gen_EnableAnims>yes "), VN_VEHICLE_ALL},
        {"zero inertia", Replace(good, "<Gen_Inertia>1.432987 ", "<Gen_Inertia>0.0 "), VN_VEHICLE_ALL},
        {"rpm below zero", Replace(good, "<TC_RPM_Point_0>1000.000000 ", "<TC_RPM_Point_0>-0.5 "), VN_VEHICLE_ENGINE},
    };
    for (const Case& c : cases) {
        auto target = VnTestMakeCar(0, 0, 0);
        target->m_apWheels[0]->m_fFriction = 2.0f; // a value the file would change
        VehicleParams params;
        ASSERT_EQ(params.LoadText(c.text.c_str(), c.what), 1) << c.what;
        EXPECT_EQ(params.Apply(target.get(), c.uiFlags), 0) << c.what;
        EXPECT_EQ(target->m_apWheels[0]->m_fFriction, 2.0f) << c.what;
        EXPECT_EQ(target->mass, 1140.0f) << c.what;
        EXPECT_EQ(target->m_pEngine->m_uiTopGear, 6u) << c.what;
    }
    // A curve of 64 points is the largest a file may hold.
    {
        auto big = VnTestMakeCar(0, 0, 0);
        for (int i = 0; i < 55; ++i) big->m_pEngine->m_TorqueCurve.AddPoint(7000.0f + 10.0f * i, 150.0f);
        ASSERT_EQ(64u, big->m_pEngine->m_TorqueCurve.GetCount());
        const std::string text = Text(*big);
        VehicleParams params;
        ASSERT_EQ(params.LoadText(text.c_str(), "64 points"), 1);
        auto target = VnTestMakeCar(0, 0, 0);
        EXPECT_EQ(params.Apply(target.get(), VN_VEHICLE_ENGINE), 1);
        EXPECT_EQ(64u, target->m_pEngine->m_TorqueCurve.GetCount());
    }
    // Seven gears is the limit, and one torque point leaves the curve as it is.
    std::string seven = Replace(good, "<Gear_Num>00000006 ", "<Gear_Num>00000007 ");
    seven = Replace(seven, "<TC_Num_Points>00000009 ", "<TC_Num_Points>00000001 ");
    VehicleParams params;
    ASSERT_EQ(params.LoadText(seven.c_str(), "seven"), 1);
    EXPECT_EQ(params.Apply(car.get(), VN_VEHICLE_ENGINE), 1);
    EXPECT_EQ(car->m_pEngine->m_uiTopGear, 7u);
    EXPECT_EQ(car->m_pEngine->m_TorqueCurve.GetCount(), 9u);
    // One gear is the least a car may have.
    VehicleParams one;
    ASSERT_EQ(one.LoadText(Replace(good, "<Gear_Num>00000006 ", "<Gear_Num>00000001 ").c_str(), "one gear"), 1);
    auto single = VnTestMakeCar(0, 0, 0);
    EXPECT_EQ(one.Apply(single.get(), VN_VEHICLE_ENGINE), 1);
    EXPECT_EQ(single->m_pEngine->m_uiTopGear, 1u);
    // A torque point at 0 rpm is not below zero: taken.
    VehicleParams zero;
    ASSERT_EQ(
        zero.LoadText(Replace(good, "<TC_RPM_Point_0>1000.000000 ", "<TC_RPM_Point_0>0.000000 ").c_str(), "zero rpm"),
        1);
    auto target = VnTestMakeCar(0, 0, 0);
    EXPECT_EQ(zero.Apply(target.get(), VN_VEHICLE_ENGINE), 1);
    EXPECT_EQ(target->m_pEngine->m_TorqueCurve.GetMinRpm(), 0.0f);
}

// Every value that may not be negative: -0.5 refuses the whole file (nothing
// changes), 0 is taken. A value followed by more than its number is refused;
// a car in a gear above the file's top gear is put in the top gear at once.
TEST_F(ParamsFile, EachValueThatMayNotBeNegativeIsRefusedBelowZeroAndTakenAtZero)
{
    auto car = VnTestMakeCar(0, 0, 0);
    const std::string good = Text(*car);
    auto with = [&good](const std::string& name, const std::string& value) {
        std::string text = good;
        const std::string open = "<" + name + ">";
        const size_t uiStart = text.find(open);
        EXPECT_NE(uiStart, std::string::npos) << name;
        if (uiStart == std::string::npos) return text;
        const size_t uiFrom = uiStart + open.size();
        text.replace(uiFrom, text.find("</" + name + ">", uiFrom) - uiFrom, value);
        return text;
    };
    const char* const kNames[] = {
        "Wheel_FrictionFrontLeftSide",
        "Wheel_FrictionFrontRightSide",
        "Wheel_FrictionRearLeftSide",
        "Wheel_FrictionRearRightSide",
        "Wheel_BrakeTorque",
        "Wheel_HandBrakeTorque",
        "Wheel_HandBrakeInfluence",
        "Wheel_RollingDrag",
        "Susp_SpringStrength",
        "Susp_SpringLength",
        "Susp_SpringDamping",
        "Susp_DriveableExt",
        "Gen_PedalSpeed",
        "Gen_HandbrakeSpeed",
        "Gen_DragConst",
        "Gen_Restitution",
        "Gen_sFriction",
        "Gen_dFriction",
        "Gen_SteerSpeed",
        "Gen_RestoreSteerSpeed",
        "Gear_Clutch_Timer",
    };
    for (const char* pcName : kNames) {
        VehicleParams below, zero;
        ASSERT_EQ(below.LoadText(with(pcName, "-0.5 ").c_str(), pcName), 1) << pcName;
        ASSERT_EQ(zero.LoadText(with(pcName, "0 ").c_str(), pcName), 1) << pcName;
        auto target = VnTestMakeCar(0, 0, 0);
        target->m_apWheels[0]->m_fFriction = 2.0f; // a value the file would change
        EXPECT_EQ(below.Apply(target.get(), VN_VEHICLE_ALL), 0) << pcName;
        EXPECT_EQ(target->m_apWheels[0]->m_fFriction, 2.0f) << pcName;
        EXPECT_EQ(zero.Apply(target.get(), VN_VEHICLE_ALL), 1) << pcName;
    }
    // An inertia must be above zero about each axis.
    for (const char* pcInertia : {"0 1 1 ", "1 0 1 ", "1 1 0 ", "1 -1 1 "}) {
        VehicleParams flat;
        ASSERT_EQ(flat.LoadText(with("Gen_Inertia", pcInertia).c_str(), pcInertia), 1);
        auto target = VnTestMakeCar(0, 0, 0);
        EXPECT_EQ(flat.Apply(target.get(), VN_VEHICLE_INERTIA), 0) << pcInertia;
    }
    VehicleParams unit;
    ASSERT_EQ(unit.LoadText(with("Gen_Inertia", "1 1 1 ").c_str(), "unit inertia"), 1);
    auto unitCar = VnTestMakeCar(0, 0, 0);
    EXPECT_EQ(unit.Apply(unitCar.get(), VN_VEHICLE_INERTIA), 1);
    EXPECT_EQ(unitCar->m_Generic.m_vInertia.y, 1.0f);
    VehicleParams trailing;
    ASSERT_EQ(trailing.LoadText(with("Wheel_BrakeTorque", "3000 x").c_str(), "trailing"), 1);
    auto target = VnTestMakeCar(0, 0, 0);
    target->m_apWheels[0]->m_fFriction = 2.0f;
    EXPECT_EQ(trailing.Apply(target.get(), VN_VEHICLE_WHEELS), 0);
    EXPECT_EQ(target->m_apWheels[0]->m_fFriction, 2.0f);
    // Three gears for a car in fifth: third at once, no shift running.
    VehicleParams three;
    ASSERT_EQ(three.LoadText(with("Gear_Num", "00000003 ").c_str(), "three gears"), 1);
    target->m_pEngine->SetGear(5, 1);
    EXPECT_EQ(three.Apply(target.get(), VN_VEHICLE_ENGINE), 1);
    EXPECT_EQ(target->m_pEngine->m_iGear, 3);
    EXPECT_EQ(target->m_pEngine->m_fShiftTimer, 0.0f);
    // A car in second keeps it.
    target->m_pEngine->SetGear(2, 1);
    EXPECT_EQ(three.Apply(target.get(), VN_VEHICLE_ENGINE), 1);
    EXPECT_EQ(target->m_pEngine->m_iGear, 2);
}

// A car with a value of each section changed from the made car's (the values the test below probes).
static decltype(VnTestMakeCar(0, 0, 0)) CarWithEachSectionChanged()
{
    auto source = VnTestMakeCar(0, 0, 0);
    VehicleWheel* const* w = source->m_apWheels;
    w[VN_WHEEL_FL]->m_fFriction = 3.1f;
    w[VN_WHEEL_RR]->m_fFriction = 3.4f;
    w[VN_WHEEL_FR]->m_fBrakeTorque = 2600.0f;
    w[VN_WHEEL_FR]->m_fHandbrakeTorque = 4100.0f;
    w[VN_WHEEL_FR]->m_fHandbrakeInfluence = 0.45f;
    w[VN_WHEEL_FR]->m_fRollingDrag = 0.33f;
    w[VN_WHEEL_FL]->m_fMaxSteerAngle = 0.5f;
    w[VN_WHEEL_FR]->m_fMaxSteerAngle = 0.375f;
    source->m_fSteerSpeed = 2.25f;
    source->m_fRestoreSteerSpeed = 3.5f;
    source->m_apAxles[0]->m_fSpringStrength = 31.0f;
    source->m_apAxles[0]->m_fSpringLength = 0.15f;
    source->m_apAxles[0]->m_fSpringDamping = 2.5f;
    source->m_apAxles[0]->m_fDriveableExtension = 0.0625f;
    source->m_fPedalSpeed = 7.5f;
    source->m_fHandbrakeSpeed = 9.5f;
    source->m_Generic.m_fCarMass = 1250.0f;
    source->m_Generic.m_fAirDrag = -4.0f;
    source->m_Generic.m_fRestitution = 0.125f;
    source->m_Generic.m_vCentreOfMass = VnVector4(0.0f, 0.25f, 0.125f);
    source->m_Generic.m_vInertia = VnVector4(1.5f, 1.625f, 0.5f);
    source->m_Generic.m_vForceOffset = VnVector4(0.0f, 0.0f, 0.375f);
    source->m_pEngine->m_fFinalDrive = 3.25f;
    source->m_pEngine->m_uiTopGear = 5;
    source->m_pEngine->m_fClutchTime = 0.375f;
    w[VN_WHEEL_FR]->m_Tyre.m_afLateral[0] = 1.75f;
    w[VN_WHEEL_FR]->m_HandbrakeTyre.m_afLongitudinal[2] = 1234.5f;
    return source;
}

// Each section flag applies its own values and nothing else: a car whose every
// section differs from a fresh car's is saved, and the file is applied to fresh
// cars one flag at a time (and with all of them). The values the file carries
// once come from FR (and the front axle) and reach all four wheels (both axles).
TEST_F(ParamsFile, EachSectionFlagAppliesItsOwnValuesOnly)
{
    auto source = CarWithEachSectionChanged();
    ASSERT_EQ(VehicleParams().Save(Path("sections.xml").c_str(), source.get()), 1);
    VehicleParams params;
    ASSERT_EQ(params.Load(Path("sections.xml").c_str()), 1);

    struct Probe
    {
        const char* pcName;
        uint32_t uiFlag;
        std::function<float(VehicleBody&)> get;
        float fWant; // the source's value, as the file carries it
    };
    const Probe probes[] = {
        {"FL friction", VN_VEHICLE_WHEELS, [](VehicleBody& c) { return c.m_apWheels[VN_WHEEL_FL]->m_fFriction; }, 3.1f},
        {"RR friction", VN_VEHICLE_WHEELS, [](VehicleBody& c) { return c.m_apWheels[VN_WHEEL_RR]->m_fFriction; }, 3.4f},
        {"RL brake torque", VN_VEHICLE_WHEELS, [](VehicleBody& c) { return c.m_apWheels[VN_WHEEL_RL]->m_fBrakeTorque; },
         2600.0f},
        {"FL handbrake torque", VN_VEHICLE_WHEELS,
         [](VehicleBody& c) { return c.m_apWheels[VN_WHEEL_FL]->m_fHandbrakeTorque; }, 4100.0f},
        {"RR handbrake influence", VN_VEHICLE_WHEELS,
         [](VehicleBody& c) { return c.m_apWheels[VN_WHEEL_RR]->m_fHandbrakeInfluence; }, 0.45f},
        {"RL rolling drag", VN_VEHICLE_WHEELS, [](VehicleBody& c) { return c.m_apWheels[VN_WHEEL_RL]->m_fRollingDrag; },
         0.33f},
        {"FL steer angle", VN_VEHICLE_STEERING,
         [](VehicleBody& c) { return c.m_apWheels[VN_WHEEL_FL]->m_fMaxSteerAngle; }, 0.5f},
        {"FR steer angle", VN_VEHICLE_STEERING,
         [](VehicleBody& c) { return c.m_apWheels[VN_WHEEL_FR]->m_fMaxSteerAngle; }, 0.375f},
        {"steer speed", VN_VEHICLE_STEERING, [](VehicleBody& c) { return c.m_fSteerSpeed; }, 2.25f},
        {"restore steer speed", VN_VEHICLE_STEERING, [](VehicleBody& c) { return c.m_fRestoreSteerSpeed; }, 3.5f},
        {"rear spring strength", VN_VEHICLE_SUSPENSION,
         [](VehicleBody& c) { return c.m_apAxles[1]->m_fSpringStrength; }, 31.0f},
        {"front spring length", VN_VEHICLE_SUSPENSION, [](VehicleBody& c) { return c.m_apAxles[0]->m_fSpringLength; },
         0.15f},
        {"rear damping", VN_VEHICLE_SUSPENSION, [](VehicleBody& c) { return c.m_apAxles[1]->m_fSpringDamping; }, 2.5f},
        {"rear driveable extension", VN_VEHICLE_SUSPENSION,
         [](VehicleBody& c) { return c.m_apAxles[1]->m_fDriveableExtension; }, 0.0625f},
        {"pedal speed", VN_VEHICLE_GENERIC, [](VehicleBody& c) { return c.m_fPedalSpeed; }, 7.5f},
        {"handbrake speed", VN_VEHICLE_GENERIC, [](VehicleBody& c) { return c.m_fHandbrakeSpeed; }, 9.5f},
        {"mass", VN_VEHICLE_GENERIC, [](VehicleBody& c) { return c.mass; }, 1250.0f},
        {"air drag", VN_VEHICLE_GENERIC, [](VehicleBody& c) { return c.m_Generic.m_fAirDrag; }, -4.0f},
        {"restitution", VN_VEHICLE_GENERIC, [](VehicleBody& c) { return c.m_Generic.m_fRestitution; }, 0.125f},
        {"centre of mass y", VN_VEHICLE_CENTRE_OF_MASS, [](VehicleBody& c) { return c.m_Generic.m_vCentreOfMass.y; },
         0.25f},
        {"centre of mass z", VN_VEHICLE_CENTRE_OF_MASS, [](VehicleBody& c) { return c.m_Generic.m_vCentreOfMass.z; },
         0.125f},
        {"inertia y", VN_VEHICLE_INERTIA, [](VehicleBody& c) { return c.m_Generic.m_vInertia.y; }, 1.625f},
        {"force offset z", VN_VEHICLE_FORCE_OFFSET, [](VehicleBody& c) { return c.m_Generic.m_vForceOffset.z; },
         0.375f},
        {"final drive", VN_VEHICLE_ENGINE, [](VehicleBody& c) { return c.m_pEngine->m_fFinalDrive; }, 3.25f},
        {"top gear", VN_VEHICLE_ENGINE, [](VehicleBody& c) { return static_cast<float>(c.m_pEngine->m_uiTopGear); },
         5.0f},
        {"clutch time", VN_VEHICLE_ENGINE, [](VehicleBody& c) { return c.m_pEngine->m_fClutchTime; }, 0.375f},
        {"RL tyre a0", VN_VEHICLE_TYRES,
         [](VehicleBody& c) { return c.m_apWheels[VN_WHEEL_RL]->m_Tyre.m_afLateral[0]; }, 1.75f},
        {"FL handbrake tyre b2", VN_VEHICLE_TYRES,
         [](VehicleBody& c) { return c.m_apWheels[VN_WHEEL_FL]->m_HandbrakeTyre.m_afLongitudinal[2]; }, 1234.5f},
    };
    auto plain = VnTestMakeCar(0, 0, 0);
    for (const Probe& p : probes) ASSERT_NE(p.fWant, p.get(*plain)) << p.pcName << " differs in the source";
    const uint32_t auiFlags[] = {VN_VEHICLE_SUSPENSION,
                                 VN_VEHICLE_WHEELS,
                                 VN_VEHICLE_ENGINE,
                                 VN_VEHICLE_GENERIC,
                                 VN_VEHICLE_TYRES,
                                 VN_VEHICLE_CENTRE_OF_MASS,
                                 VN_VEHICLE_FORCE_OFFSET,
                                 VN_VEHICLE_INERTIA,
                                 VN_VEHICLE_STEERING,
                                 VN_VEHICLE_ALL,
                                 0u};
    for (const uint32_t uiFlags : auiFlags) {
        auto target = VnTestMakeCar(0, 0, 0);
        ASSERT_EQ(params.Apply(target.get(), uiFlags), 1) << std::hex << uiFlags;
        for (const Probe& p : probes)
            EXPECT_EQ(p.get(*target), (p.uiFlag & uiFlags) ? p.fWant : p.get(*plain))
                << p.pcName << " with flags 0x" << std::hex << uiFlags;
    }
}

// The arcade car's switches ride in the generic section: the two after-touch turns and the air levelling,
// contact kinds and reactions switches come back from the file under the generic flag, and only under it.
TEST_F(ParamsFile, TheActorSwitchesTravelUnderTheGenericFlag)
{
    auto MakeActor = [] {
        auto car = std::make_unique<VehicleActorBody>();
        car->Setup();
        car->BuildCollisionBox(VnVector4(0, 0.5f, 0), VnVector4(0.9f, 0.3f, 2.0f));
        car->ApplyGenericParams(car->m_Generic);
        return car;
    };
    auto source = MakeActor();
    VehicleActorSwitches set;
    set.m_fTurnHandbrake = 0.75f;
    set.m_fTurnNormal = 0.25f;
    set.m_bAutoLevel = 0;
    set.m_bContactKinds = 0;
    set.m_bReactionsEnabled = 0;
    source->SetActorSwitches(set);
    ASSERT_EQ(VehicleParams().Save(Path("arcade.xml").c_str(), source.get()), 1);
    VehicleParams params;
    ASSERT_EQ(params.Load(Path("arcade.xml").c_str()), 1);
    // The target's own switches (none the file's or the defaults) are kept when the generic flag is not given.
    VehicleActorSwitches own;
    own.m_fTurnHandbrake = 0.125f;
    own.m_fTurnNormal = 0.5f;
    own.m_bAutoLevel = 0;
    own.m_bContactKinds = 1;
    own.m_bReactionsEnabled = 0;
    for (const uint32_t uiFlags :
         {static_cast<uint32_t>(VN_VEHICLE_GENERIC), static_cast<uint32_t>(VN_VEHICLE_SUSPENSION)}) {
        auto target = MakeActor();
        target->SetActorSwitches(own);
        ASSERT_EQ(params.Apply(target.get(), uiFlags), 1);
        const VehicleActorSwitches got = target->GetActorSwitches();
        const VehicleActorSwitches& want = uiFlags == VN_VEHICLE_GENERIC ? set : own;
        EXPECT_EQ(got.m_fTurnHandbrake, want.m_fTurnHandbrake) << uiFlags;
        EXPECT_EQ(got.m_fTurnNormal, want.m_fTurnNormal) << uiFlags;
        EXPECT_EQ(got.m_bAutoLevel, want.m_bAutoLevel) << uiFlags;
        EXPECT_EQ(got.m_bContactKinds, want.m_bContactKinds) << uiFlags;
        EXPECT_EQ(got.m_bReactionsEnabled, want.m_bReactionsEnabled) << uiFlags;
    }
    // A file from before the switches (none of their five lines) keeps the car's own under the generic flag.
    std::string older;
    std::istringstream lines(Text(*source));
    for (std::string line; std::getline(lines, line);) {
        bool bSwitch = false;
        for (const char* pcName : {"Gen_HandbrakeAfterTouch", "Gen_DefaultAfterTouch", "Gen_AirOrientateCar",
                                   "Gen_OverrideCollision", "Gen_EnableAnims"})
            bSwitch = bSwitch || line.find(pcName) != std::string::npos;
        if (!bSwitch) older += line + "\n";
    }
    ASSERT_EQ(older.find("AfterTouch"), std::string::npos);
    VehicleParams before;
    ASSERT_EQ(before.LoadText(older.c_str(), "older"), 1);
    auto target = MakeActor();
    target->SetActorSwitches(own);
    ASSERT_EQ(before.Apply(target.get(), VN_VEHICLE_GENERIC), 1);
    const VehicleActorSwitches got = target->GetActorSwitches();
    EXPECT_EQ(got.m_fTurnHandbrake, 0.125f);
    EXPECT_EQ(got.m_fTurnNormal, 0.5f);
    EXPECT_EQ(got.m_bAutoLevel, 0u);
    EXPECT_EQ(got.m_bContactKinds, 1u);
    EXPECT_EQ(got.m_bReactionsEnabled, 0u);
}

// A file that cannot be read leaves the parameters not loaded (a load that
// failed after a good one applies nothing): missing, empty, or not a document.
// A file that cannot be made is not saved, and an existing file is replaced
// only by a whole new one.
TEST_F(ParamsFile, AFileThatCannotBeReadOrMadeIsRefused)
{
    auto car = VnTestMakeCar(0, 0, 0);
    ASSERT_EQ(VehicleParams().Save(Path("good.xml").c_str(), car.get()), 1);
    {
        std::ofstream(Path("empty.xml")).flush();
        std::ofstream(Path("text.xml")) << "not a document <<<";
    }
    for (const char* pcName : {"missing.xml", "empty.xml", "text.xml"}) {
        VehicleParams params;
        ASSERT_EQ(params.Load(Path("good.xml").c_str()), 1) << pcName;
        EXPECT_EQ(params.Load(Path(pcName).c_str()), 0) << pcName;
        EXPECT_EQ(params.Apply(car.get(), VN_VEHICLE_ALL), 0) << pcName << ": nothing applies";
    }
    // The same for a text given directly that is no document, or not a vehicle's: even flags 0 apply nothing.
    for (const char* pcText : {"not a document <<<", "<?xml version=\"1.0\"?>\n<Root></Root>\n"}) {
        VehicleParams params;
        ASSERT_EQ(params.Load(Path("good.xml").c_str()), 1) << pcText;
        EXPECT_EQ(params.Apply(car.get(), 0), 1) << pcText;
        EXPECT_EQ(params.LoadText(pcText, "bad text"), 0) << pcText;
        EXPECT_EQ(params.Apply(car.get(), 0), 0) << pcText << ": nothing applies";
    }
    EXPECT_EQ(VehicleParams().Load(nullptr), 0);
    EXPECT_EQ(VehicleParams().Save(Path("no/such/folder/car.xml").c_str(), car.get()), 0);
    EXPECT_EQ(VehicleParams().Save(nullptr, car.get()), 0);
    EXPECT_EQ(VehicleParams().Save(Path("none.xml").c_str(), nullptr), 0);
    // Saving over a file replaces it whole: the new car's mass is what loads.
    car->m_Generic.m_fCarMass = 1500.0f;
    ASSERT_EQ(VehicleParams().Save(Path("good.xml").c_str(), car.get()), 1);
    VehicleParams params;
    ASSERT_EQ(params.Load(Path("good.xml").c_str()), 1);
    auto fresh = VnTestMakeCar(0, 0, 0);
    ASSERT_EQ(params.Apply(fresh.get(), VN_VEHICLE_GENERIC), 1);
    EXPECT_EQ(fresh->mass, 1500.0f);
}

// A save that fails anywhere (a write cut short, a full disk, the last byte,
// a flush, a close, a rename) reports 0 and keeps the previous file whole and
// leaves no temporary file: both through the game's file manager (the path
// below its data root) and straight to the host's files.
TEST_F(ParamsFile, ASaveThatFailsAnywhereKeepsThePreviousFile)
{
    struct Fault
    {
        const char* pcWhat;
        std::function<void(VnTestFileFaults&, size_t)> arm;
    };
    const Fault faults[] = {
        {"a write cut short after 40 bytes", [](VnTestFileFaults& f, size_t) { f.FailWritesAfter(40); }},
        {"a full disk", [](VnTestFileFaults& f, size_t) { f.FailWritesAfter(0); }},
        {"the last byte not written", [](VnTestFileFaults& f, size_t uiSize) { f.FailWritesAfter(uiSize - 1); }},
        {"a failing flush", [](VnTestFileFaults& f, size_t) { f.FailSync(); }},
        {"a failing close", [](VnTestFileFaults& f, size_t) { f.FailClose(); }},
        {"a failing rename", [](VnTestFileFaults& f, size_t) { f.FailRename(); }},
    };
    VnFileManager files;
    VnHostClearFolderCache();
    files.SetDataRoot(home.Path().c_str());
    VnTestStandIn standIn(VnFileManager::ms_pInstance, &files);
    for (const bool bManager : {true, false}) {
        VnFileManager::ms_pInstance = bManager ? &files : nullptr;
        const std::string name = bManager ? "managed.xml" : Path("host.xml");
        const std::string host = Path(bManager ? "managed.xml" : "host.xml");
        auto car = VnTestMakeCar(0, 0, 0);
        car->m_Generic.m_fCarMass = 1200.0f;
        ASSERT_EQ(VehicleParams().Save(name.c_str(), car.get()), 1) << bManager;
        const std::string before = VnTestReadWholeFile(host);
        ASSERT_NE(before.find("1200"), std::string::npos) << bManager;
        car->m_Generic.m_fCarMass = 1500.0f;
        for (const Fault& fault : faults) {
            {
                VnTestFileFaults armed;
                fault.arm(armed, before.size());
                EXPECT_EQ(VehicleParams().Save(name.c_str(), car.get()), 0) << fault.pcWhat << " " << bManager;
            }
            EXPECT_EQ(VnTestReadWholeFile(host), before) << fault.pcWhat << " " << bManager;
            std::ifstream temporary(host + ".saving");
            EXPECT_FALSE(temporary.is_open()) << fault.pcWhat << " " << bManager;
            VehicleParams params;
            ASSERT_EQ(params.Load(name.c_str()), 1) << fault.pcWhat << " " << bManager;
            auto fresh = VnTestMakeCar(0, 0, 0);
            ASSERT_EQ(params.Apply(fresh.get(), VN_VEHICLE_GENERIC), 1) << fault.pcWhat << " " << bManager;
            EXPECT_EQ(fresh->mass, 1200.0f) << fault.pcWhat << " " << bManager;
        }
        // Once the disk behaves, the file is replaced.
        ASSERT_EQ(VehicleParams().Save(name.c_str(), car.get()), 1) << bManager;
        VehicleParams params;
        ASSERT_EQ(params.Load(name.c_str()), 1) << bManager;
        auto fresh = VnTestMakeCar(0, 0, 0);
        ASSERT_EQ(params.Apply(fresh.get(), VN_VEHICLE_GENERIC), 1) << bManager;
        EXPECT_EQ(fresh->mass, 1500.0f) << bManager;
    }
    // Through the file manager a path outside its folders is refused; a file that is not there does not load.
    VnFileManager::ms_pInstance = &files;
    auto car = VnTestMakeCar(0, 0, 0);
    EXPECT_EQ(VehicleParams().Save("../outside.xml", car.get()), 0);
    std::ifstream outside(home.Path() + "/../outside.xml");
    EXPECT_FALSE(outside.is_open());
    EXPECT_EQ(VehicleParams().Load("missing.xml"), 0);
    standIn.PutBack();
    files.Close();
}
