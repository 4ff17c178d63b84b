// The built-in card types, in the order the card type chooser lists them.
// Field keys are the type's key plus 1, 2, ... in field order.
#include "store/card_types.h"

#include <atomic>

namespace sb {
namespace {

// Keeps the built-in card types as one constant table and turns a type key into a CardTypeView
// that the caller owns. A lookup by key goes through ResolveCardType, which tries the table first
// and then the one resolver set by SetCustomCardTypeResolver, so a custom type never takes the
// place of a built-in one. The index functions walk the same table in its listed order, which is
// not key order. The resolver pointer is the only state here that changes; it starts as null, and
// until it is set only built-in keys resolve.
constexpr uint32_t Default = static_cast<uint32_t>(FieldKind::Default);
// These constants carry the FieldKind values as uint32_t because F takes its kind as a plain
// number and the table stores it that way. ViewOfCardType casts the number back to FieldKind, so a
// table row has to use one of these names rather than a number of its own for the view to hold a
// real kind.
constexpr uint32_t UpperAll = static_cast<uint32_t>(FieldKind::UpperAll);
constexpr uint32_t UpperFirst = static_cast<uint32_t>(FieldKind::UpperFirst);
constexpr uint32_t Url = static_cast<uint32_t>(FieldKind::Url);
// Among the built-in types only 503 has fields of this kind: 530 and 532.
constexpr uint32_t Date = static_cast<uint32_t>(FieldKind::Date);
constexpr uint32_t YesNo = static_cast<uint32_t>(FieldKind::YesNo);
constexpr uint32_t Telephone = static_cast<uint32_t>(FieldKind::Telephone);
constexpr uint32_t Email = static_cast<uint32_t>(FieldKind::Email);

// Builds one field of a table row from the four values that differ between fields. It is
// constexpr, so the rows can be worked out at compile time. A field key is unique only inside its
// type: 503 is a field of type 500, a field of type 501 and also the key of a card type, so code
// that looks up a field needs the type key as well.
constexpr CardTypeField F(uint32_t key, uint32_t label, uint32_t kind, uint32_t hidden) {
  // The values follow the member order of CardTypeField, so reordering that struct would silently
  // put numbers in the wrong members, as they are plain integers. The last two members are 0 for
  // every built-in field, and ViewOfCardType does not read them.
  return CardTypeField{key, label, kind, hidden, 0, 0};
}

// key, name, name2, icon, reserved, field count, headline count, fields, reserved
const CardType kCardTypes[kBuiltinCardTypeCount] = {
    {500, 10000, 10000, 110, 0, 16, 2,
     {F(501, 1000, UpperAll, 0), F(502, 1001, Default, 0), F(503, 1002, Default, 1), F(504, 1003, UpperFirst, 0),
      F(505, 1004, Default, 0), F(506, 1005, Default, 0), F(507, 1006, Default, 0), F(508, 1007, Default, 0),
      F(509, 1008, Default, 0), F(510, 1009, Telephone, 0), F(511, 1010, Default, 0), F(512, 1011, Default, 0),
      F(513, 1012, Default, 0), F(514, 1013, Default, 0), F(515, 1014, Default, 0), F(516, 1015, Default, 0)},
     0},
    {501, 10001, 10001, 64, 0, 10, 1,
     {F(502, 1102, UpperAll, 0), F(503, 1103, Default, 0), F(504, 1101, UpperAll, 0), F(505, 1109, UpperAll, 0),
      F(506, 1110, UpperAll, 0), F(507, 1104, Default, 1), F(508, 1105, Default, 0), F(509, 1106, Default, 0),
      F(510, 1107, Default, 0), F(511, 1108, Default, 0)},
     0},
    {502, 10002, 10002, 61, 0, 13, 1,
     {F(503, 1200, Default, 0), F(504, 1201, Default, 0), F(505, 1202, UpperAll, 0), F(506, 1203, UpperAll, 0),
      F(507, 1204, Default, 1), F(508, 1205, UpperAll, 0), F(509, 1206, Default, 0), F(510, 1207, Default, 0),
      F(511, 1208, Default, 0), F(512, 1210, Default, 0), F(513, 1211, Telephone, 0), F(514, 1212, Telephone, 0),
      F(515, 1209, Default, 0)},
     0},
    {503, 10003, 10003, 30, 0, 33, 3,
     {F(504, 1300, UpperFirst, 0), F(505, 1301, UpperFirst, 0), F(506, 1302, UpperAll, 0), F(507, 1303, Telephone, 0),
      F(508, 1314, Email, 0), F(509, 1304, Telephone, 0), F(510, 1305, Telephone, 0), F(511, 1306, Telephone, 0),
      F(512, 1307, Telephone, 0), F(513, 1308, Telephone, 0), F(514, 1309, Telephone, 0), F(515, 1310, Default, 0),
      F(516, 1311, Default, 0), F(517, 1313, Telephone, 0), F(518, 1315, Email, 0), F(519, 1316, Email, 0),
      F(520, 1317, Url, 0), F(521, 1318, UpperAll, 0), F(522, 1319, UpperAll, 0), F(523, 1320, UpperAll, 0),
      F(524, 1321, UpperFirst, 0), F(525, 1328, UpperAll, 0), F(526, 1312, Telephone, 0), F(527, 1322, UpperAll, 0),
      F(528, 1323, UpperAll, 0), F(529, 1324, UpperAll, 0), F(530, 1329, Date, 0), F(531, 1331, UpperAll, 0),
      F(532, 1330, Date, 0), F(533, 1332, UpperAll, 0), F(534, 1325, UpperAll, 0), F(535, 1326, UpperAll, 0),
      F(536, 1327, UpperAll, 0)},
     0},
    {504, 10004, 10004, 20, 0, 13, 0,
     {F(505, 1400, Default, 0), F(506, 1401, Default, 0), F(507, 1402, Default, 0), F(508, 1403, Default, 0),
      F(509, 1404, Default, 0), F(510, 1405, Default, 0), F(511, 1406, Default, 0), F(512, 1407, Default, 0),
      F(513, 1408, Default, 0), F(514, 1409, Default, 0), F(515, 1410, Default, 0), F(516, 1411, Default, 0),
      F(517, 1412, Default, 0)},
     0},
    {505, 10005, 10005, 47, 0, 25, 1,
     {F(506, 1500, UpperAll, 0), F(507, 1501, Default, 0), F(508, 1502, Default, 0), F(509, 1503, Default, 0),
      F(510, 1504, UpperAll, 0), F(511, 1505, UpperAll, 0), F(512, 1521, UpperAll, 0), F(513, 1522, UpperAll, 0),
      F(514, 1506, Default, 0), F(515, 1507, Default, 0), F(516, 1508, Default, 0), F(517, 1509, Default, 0),
      F(518, 1510, Default, 0), F(519, 1511, Default, 0), F(520, 1512, Default, 0), F(521, 1513, Default, 0),
      F(522, 1514, Default, 0), F(523, 1515, Default, 0), F(524, 1516, Default, 0), F(525, 1517, Default, 0),
      F(526, 1518, Default, 0), F(527, 1519, Default, 0), F(528, 1520, Default, 0), F(529, 1523, Default, 0),
      F(530, 1524, Default, 0)},
     0},
    {506, 10006, 10006, 57, 0, 22, 1,
     {F(507, 1600, UpperAll, 0), F(508, 1601, Email, 0), F(509, 1602, Default, 0), F(510, 1603, Default, 1),
      F(511, 1604, Default, 0), F(512, 1605, Default, 0), F(513, 1606, Telephone, 0), F(514, 1607, Default, 0),
      F(515, 1619, Url, 0), F(516, 1608, Default, 0), F(517, 1609, Default, 0), F(518, 1610, Default, 0),
      F(519, 1611, Default, 0), F(520, 1612, Default, 0), F(521, 1613, Default, 0), F(522, 1614, Default, 0),
      F(523, 1615, Default, 0), F(524, 1616, Default, 0), F(525, 1617, Default, 0), F(526, 1618, Default, 0),
      F(527, 1620, Default, 0), F(528, 1621, Default, 0)},
     0},
    {507, 10007, 10007, 79, 0, 16, 1,
     {F(508, 1700, Default, 0), F(509, 1701, UpperAll, 0), F(510, 1702, UpperAll, 0), F(511, 1703, UpperAll, 0),
      F(512, 1704, Default, 0), F(513, 1713, Default, 1), F(514, 1711, UpperAll, 0), F(515, 1712, UpperAll, 0),
      F(516, 1709, UpperAll, 0), F(517, 1710, Default, 0), F(518, 1715, Default, 0), F(519, 1705, Telephone, 0),
      F(520, 1714, Telephone, 0), F(521, 1706, Default, 0), F(522, 1707, Default, 0), F(523, 1708, Default, 0)},
     0},
    {508, 10008, 10008, 86, 0, 17, 5,
     {F(509, 1800, UpperAll, 0), F(510, 1801, UpperFirst, 0), F(511, 1805, Default, 0), F(512, 1808, UpperAll, 0),
      F(513, 1809, Telephone, 0), F(514, 1806, Default, 0), F(515, 1807, Default, 0), F(516, 1802, UpperFirst, 0),
      F(517, 1803, UpperFirst, 0), F(518, 1804, UpperFirst, 0), F(519, 1814, Default, 0), F(520, 1815, Default, 0),
      F(521, 1816, Default, 0), F(522, 1810, Telephone, 0), F(523, 1811, UpperAll, 0), F(524, 1812, UpperAll, 0),
      F(525, 1813, UpperAll, 0)},
     0},
    {509, 10009, 10009, 76, 0, 10, 2,
     {F(510, 1900, UpperAll, 0), F(511, 1901, Default, 0), F(512, 1902, Default, 1), F(513, 1903, UpperAll, 0),
      F(514, 1904, UpperAll, 0), F(515, 1905, UpperAll, 0), F(516, 1906, Default, 0), F(517, 1907, Default, 0),
      F(518, 1908, Telephone, 0), F(519, 1909, Url, 0)},
     0},
    {510, 10010, 10010, 98, 0, 5, 1,
     {F(511, 2000, UpperFirst, 0), F(512, 2001, Default, 1), F(513, 2002, UpperFirst, 0), F(514, 2003, Default, 0),
      F(515, 2004, UpperFirst, 0)},
     0},
    {512, 10011, 10011, 50, 0, 3, 0,
     {F(513, 2100, UpperFirst, 0), F(514, 2101, Default, 0), F(515, 2102, Default, 0)},
     0},
    {513, 10012, 10012, 17, 0, 11, 1,
     {F(514, 2200, Url, 0), F(515, 2201, Default, 0), F(516, 2202, Default, 1), F(517, 2203, Default, 0),
      F(518, 2210, Default, 0), F(519, 2204, UpperAll, 0), F(520, 2205, UpperFirst, 0), F(521, 2206, UpperFirst, 0),
      F(522, 2207, UpperFirst, 0), F(523, 2208, Telephone, 0), F(524, 2209, Email, 0)},
     0},
    {514, 10013, 10013, 108, 0, 17, 0,
     {F(515, 2300, UpperFirst, 0), F(516, 2301, UpperFirst, 0), F(517, 2302, Default, 0), F(518, 2303, UpperFirst, 0),
      F(519, 2304, UpperAll, 0), F(520, 2305, UpperFirst, 0), F(521, 2306, Default, 0), F(522, 2307, Default, 0),
      F(523, 2308, Default, 0), F(524, 2309, UpperFirst, 0), F(525, 2310, Default, 0), F(526, 2311, UpperFirst, 0),
      F(527, 2312, Default, 0), F(528, 2313, UpperFirst, 0), F(529, 2314, Default, 0), F(530, 2315, Default, 0),
      F(531, 2316, Default, 0)},
     0},
    {515, 10014, 10014, 5, 0, 8, 0,
     {F(516, 2400, UpperFirst, 0), F(517, 2401, Url, 0), F(518, 2407, Default, 0), F(519, 2402, Default, 0),
      F(520, 2403, Default, 1), F(521, 2404, Default, 0), F(522, 2405, Email, 0), F(523, 2406, Default, 0)},
     0},
    {516, 10015, 10015, 97, 0, 13, 2,
     {F(517, 2500, UpperFirst, 0), F(518, 2501, UpperFirst, 0), F(519, 2502, Default, 0), F(520, 2503, UpperFirst, 0),
      F(521, 2504, Default, 0), F(522, 2505, UpperAll, 0), F(523, 2506, Telephone, 0), F(524, 2507, UpperAll, 0),
      F(525, 2508, Default, 0), F(526, 2509, Default, 0), F(527, 2510, UpperAll, 0), F(528, 2511, Telephone, 0),
      F(529, 2512, Default, 0)},
     0},
    {517, 10016, 10016, 28, 0, 18, 4,
     {F(518, 2600, UpperAll, 0), F(519, 2606, UpperFirst, 0), F(520, 2601, UpperFirst, 0), F(521, 2605, UpperFirst, 0),
      F(522, 2602, UpperFirst, 0), F(523, 2603, UpperFirst, 0), F(524, 2604, UpperFirst, 0), F(525, 2607, UpperFirst, 0),
      F(526, 2608, Default, 0), F(527, 2609, UpperFirst, 0), F(528, 2610, UpperFirst, 0), F(529, 2611, UpperFirst, 0),
      F(530, 2612, Default, 0), F(531, 2613, UpperAll, 0), F(532, 2614, Telephone, 0), F(533, 2615, UpperAll, 0),
      F(534, 2616, Telephone, 0), F(535, 2617, Default, 0)},
     0},
    {518, 10017, 10017, 63, 0, 12, 1,
     {F(519, 2700, UpperAll, 0), F(520, 2701, UpperAll, 0), F(521, 2702, UpperAll, 0), F(522, 2703, UpperFirst, 0),
      F(523, 2704, UpperFirst, 0), F(524, 2706, Default, 0), F(525, 2705, UpperFirst, 0), F(526, 2707, UpperFirst, 0),
      F(527, 2708, UpperFirst, 0), F(528, 2709, UpperFirst, 0), F(529, 2711, UpperFirst, 0), F(530, 2710, Telephone, 0)},
     0},
    {519, 10018, 10018, 18, 0, 8, 1,
     {F(520, 2800, UpperFirst, 0), F(521, 2801, Default, 0), F(522, 2802, Default, 0), F(523, 2803, Default, 0),
      F(524, 2804, Default, 0), F(525, 2805, Default, 0), F(526, 2806, Default, 0), F(527, 2807, Default, 0)},
     0},
    {520, 10019, 10019, 62, 0, 3, 2,
     {F(521, 2902, UpperAll, 0), F(522, 2900, Default, 0), F(523, 2901, Default, 0)},
     0},
    {521, 10020, 10020, 31, 0, 15, 2,
     {F(522, 3000, UpperAll, 0), F(523, 3002, Default, 0), F(524, 3001, Default, 0), F(525, 3003, Default, 0),
      F(526, 3004, Default, 0), F(527, 3005, UpperAll, 0), F(528, 3006, Url, 0), F(529, 3007, Telephone, 0),
      F(530, 3008, Default, 0), F(531, 3009, UpperAll, 0), F(532, 3010, Default, 0), F(533, 3011, Default, 0),
      F(534, 3012, Default, 0), F(535, 3013, Default, 0), F(536, 3014, Default, 0)},
     0},
    {522, 10021, 10021, 11, 0, 16, 3,
     {F(523, 3100, UpperAll, 0), F(524, 3101, UpperAll, 0), F(525, 3115, UpperAll, 0), F(526, 3102, UpperAll, 0),
      F(527, 3107, Telephone, 0), F(528, 3103, Url, 0), F(529, 3104, Default, 0), F(530, 3105, Default, 0),
      F(531, 3106, Default, 1), F(532, 3108, Default, 0), F(533, 3111, Default, 0), F(534, 3112, Default, 0),
      F(535, 3113, Default, 0), F(536, 3114, Default, 0), F(537, 3109, Default, 0), F(538, 3110, Default, 0)},
     0},
    {523, 10024, 10024, 41, 0, 27, 4,
     {F(524, 3200, UpperAll, 0), F(525, 3201, UpperAll, 0), F(526, 3202, UpperAll, 0), F(527, 3203, UpperAll, 0),
      F(528, 3204, Default, 0), F(529, 3205, Default, 0), F(530, 3206, Telephone, 0), F(531, 3207, Default, 0),
      F(532, 3208, Default, 0), F(533, 3209, Default, 0), F(534, 3210, Default, 0), F(535, 3211, Default, 0),
      F(536, 3212, Telephone, 0), F(537, 3213, Default, 0), F(538, 3214, Default, 0), F(539, 3215, Telephone, 0),
      F(540, 3219, Telephone, 0), F(541, 3220, Telephone, 0), F(542, 3221, Telephone, 0), F(543, 3222, Default, 0),
      F(544, 3225, Default, 0), F(545, 3226, UpperFirst, 0), F(546, 3216, UpperFirst, 0), F(547, 3217, Default, 0),
      F(548, 3218, Default, 0), F(549, 3223, YesNo, 0), F(550, 3224, Default, 0)},
     0},
    {524, 10025, 10025, 2, 0, 24, 2,
     {F(525, 3300, UpperAll, 0), F(526, 3301, Default, 0), F(527, 3306, UpperAll, 0), F(528, 3302, Telephone, 0),
      F(529, 3303, Telephone, 0), F(530, 3323, Default, 0), F(531, 3304, UpperFirst, 0), F(532, 3305, Default, 0),
      F(533, 3317, UpperFirst, 0), F(534, 3318, UpperFirst, 0), F(535, 3319, UpperFirst, 0), F(536, 3309, UpperFirst, 0),
      F(537, 3310, Default, 0), F(538, 3320, UpperFirst, 0), F(539, 3321, UpperFirst, 0), F(540, 3322, UpperFirst, 0),
      F(541, 3307, UpperFirst, 0), F(542, 3308, UpperFirst, 0), F(543, 3311, Default, 0), F(544, 3312, Default, 0),
      F(545, 3313, Default, 0), F(546, 3314, Default, 0), F(547, 3315, YesNo, 0), F(548, 3316, Default, 0)},
     0},
    {529, 10028, 10028, 25, 0, 16, 2,
     {F(530, 3400, UpperAll, 0), F(531, 3401, UpperFirst, 0), F(532, 3402, Telephone, 0), F(533, 3403, UpperAll, 0),
      F(534, 3404, UpperAll, 0), F(535, 3405, UpperAll, 0), F(536, 3406, Default, 0), F(537, 3407, Default, 0),
      F(538, 3408, Default, 0), F(539, 3409, Default, 0), F(540, 3410, Default, 0), F(541, 3411, Default, 0),
      F(542, 3412, Default, 0), F(543, 3413, Default, 0), F(544, 3414, YesNo, 0), F(545, 3415, Default, 0)},
     0},
    {525, 10022, 10022, 1, 0, 26, 5,
     {F(526, 3500, Default, 0), F(527, 3501, UpperAll, 0), F(528, 3502, UpperAll, 0), F(529, 3503, UpperAll, 0),
      F(530, 3512, Default, 0), F(531, 3510, Default, 0), F(532, 3509, Default, 0), F(533, 3513, UpperAll, 0),
      F(534, 3524, Default, 0), F(535, 3514, Default, 0), F(536, 3515, UpperAll, 0), F(537, 3525, Default, 0),
      F(538, 3516, Default, 0), F(539, 3523, UpperAll, 0), F(540, 3504, UpperAll, 0), F(541, 3505, UpperAll, 0),
      F(542, 3506, UpperAll, 0), F(543, 3507, Telephone, 0), F(544, 3508, Default, 0), F(545, 3511, Telephone, 0),
      F(546, 3517, Default, 0), F(547, 3518, Default, 0), F(548, 3519, Default, 0), F(549, 3520, UpperFirst, 0),
      F(550, 3521, YesNo, 0), F(551, 3522, Default, 0)},
     0},
    {526, 10023, 10023, 1, 0, 38, 4,
     {F(527, 3600, UpperAll, 0), F(528, 3601, Default, 0), F(529, 3602, UpperFirst, 0), F(530, 3603, Default, 0),
      F(531, 3604, UpperAll, 0), F(532, 3605, Default, 0), F(533, 3606, Default, 0), F(534, 3607, UpperAll, 0),
      F(535, 3608, Default, 0), F(536, 3609, Default, 0), F(537, 3608, Default, 0), F(538, 3610, Default, 0),
      F(539, 3604, UpperAll, 0), F(540, 3605, Default, 0), F(541, 3606, Default, 0), F(542, 3607, UpperAll, 0),
      F(543, 3608, Default, 0), F(544, 3609, Default, 0), F(545, 3608, Default, 0), F(546, 3610, Default, 0),
      F(547, 3604, UpperAll, 0), F(548, 3605, Default, 0), F(549, 3606, Default, 0), F(550, 3607, UpperAll, 0),
      F(551, 3608, Default, 0), F(552, 3609, Default, 0), F(553, 3608, Default, 0), F(554, 3610, Default, 0),
      F(555, 3604, UpperAll, 0), F(556, 3605, Default, 0), F(557, 3606, Default, 0), F(558, 3607, UpperAll, 0),
      F(559, 3608, Default, 0), F(560, 3609, Default, 0), F(561, 3608, Default, 0), F(562, 3610, Default, 0),
      F(563, 3611, YesNo, 0), F(564, 3612, Default, 0)},
     0},
    {527, 10026, 10026, 42, 0, 15, 0,
     {F(528, 3700, UpperAll, 0), F(529, 3701, UpperAll, 0), F(530, 3702, UpperFirst, 0), F(531, 3710, Default, 0),
      F(532, 3711, Default, 0), F(533, 3705, Telephone, 0), F(534, 3703, UpperAll, 0), F(535, 3704, UpperAll, 0),
      F(536, 3706, Default, 0), F(537, 3707, Default, 0), F(538, 3708, Default, 0), F(539, 3709, Default, 0),
      F(540, 3712, Default, 0), F(541, 3713, YesNo, 0), F(542, 3714, Default, 0)},
     0},
    {528, 10027, 10027, 78, 0, 13, 0,
     {F(529, 3800, UpperAll, 0), F(530, 3801, UpperFirst, 0), F(531, 3802, Default, 0), F(532, 3803, Default, 0),
      F(533, 3804, UpperFirst, 0), F(534, 3805, Default, 0), F(535, 3806, Telephone, 0), F(536, 3807, Default, 0),
      F(537, 3808, UpperAll, 0), F(538, 3809, UpperAll, 0), F(539, 3810, UpperAll, 0), F(540, 3811, Default, 0),
      F(541, 3812, Default, 0)},
     0},
    {530, 10029, 10029, 21, 0, 13, 3,
     {F(531, 3900, Default, 0), F(532, 3901, UpperAll, 0), F(533, 3902, UpperAll, 0), F(534, 3903, Default, 0),
      F(535, 3904, Default, 0), F(536, 3905, UpperFirst, 0), F(537, 3906, UpperAll, 0), F(538, 3907, Telephone, 0),
      F(539, 3908, Default, 0), F(540, 3909, Default, 0), F(541, 3910, Telephone, 0), F(542, 3911, UpperAll, 0),
      F(543, 3912, Telephone, 0)},
     0},
    {531, 10030, 10030, 56, 0, 14, 2,
     {F(532, 4009, UpperAll, 0), F(533, 4000, Default, 0), F(534, 4001, UpperAll, 0), F(535, 4002, UpperAll, 0),
      F(536, 4003, UpperAll, 0), F(537, 4004, UpperAll, 0), F(538, 4005, Default, 0), F(539, 4006, Default, 0),
      F(540, 4007, Default, 0), F(541, 4010, Telephone, 0), F(542, 4008, Default, 0), F(543, 4011, UpperFirst, 0),
      F(544, 4011, UpperFirst, 0), F(545, 4011, UpperFirst, 0)},
     0},
    {532, 10031, 10031, 24, 0, 17, 1,
     {F(533, 4100, UpperAll, 0), F(534, 4101, Default, 0), F(535, 4102, UpperAll, 0), F(536, 4103, UpperAll, 0),
      F(537, 4104, Default, 0), F(538, 4105, Default, 0), F(539, 4106, Default, 0), F(540, 4107, Default, 0),
      F(541, 4108, Default, 0), F(542, 4109, Default, 0), F(543, 4110, Default, 0), F(544, 4111, Default, 0),
      F(545, 4112, Default, 0), F(546, 4113, Default, 0), F(547, 4114, Default, 0), F(548, 4115, Default, 0),
      F(549, 4116, Telephone, 0)},
     0},
    {533, 10034, 10034, 101, 0, 17, 2,
     {F(534, 4200, UpperAll, 0), F(535, 4210, UpperAll, 0), F(536, 4209, Default, 0), F(537, 4201, Telephone, 0),
      F(538, 4202, Default, 0), F(539, 4203, Url, 0), F(540, 4204, UpperAll, 0), F(541, 4205, Telephone, 0),
      F(542, 4206, Default, 0), F(543, 4207, UpperFirst, 0), F(544, 4208, UpperFirst, 0), F(545, 4207, UpperFirst, 0),
      F(546, 4208, UpperFirst, 0), F(547, 4207, UpperFirst, 0), F(548, 4208, UpperFirst, 0), F(549, 4207, UpperFirst, 0),
      F(550, 4208, UpperFirst, 0)},
     0},
    {534, 10035, 10035, 65, 0, 31, 1,
     {F(535, 4300, Default, 0), F(536, 4301, Default, 0), F(537, 4302, Default, 1), F(538, 4303, Default, 0),
      F(539, 4304, Default, 0), F(540, 4305, Default, 0), F(541, 4306, Default, 0), F(542, 4307, Default, 0),
      F(543, 4308, Default, 0), F(544, 4309, Default, 0), F(545, 4310, Default, 0), F(546, 4311, Default, 0),
      F(547, 4312, Default, 0), F(548, 4313, Default, 0), F(549, 4314, Default, 0), F(550, 4315, Default, 0),
      F(551, 4316, Default, 0), F(552, 4317, Default, 0), F(553, 4318, Default, 0), F(554, 4319, Default, 0),
      F(555, 4320, Default, 0), F(556, 4321, Default, 0), F(557, 4322, Default, 0), F(558, 4323, Default, 0),
      F(559, 4324, Default, 0), F(560, 4325, Default, 0), F(561, 4326, Default, 0), F(562, 4327, Default, 0),
      F(563, 4328, Default, 0), F(564, 4329, Default, 0), F(565, 4330, Default, 0)},
     0},
    {535, 10036, 10036, 57, 0, 10, 1,
     {F(536, 4401, Url, 0), F(537, 4402, Default, 0), F(538, 4403, Default, 1), F(539, 4404, UpperFirst, 0),
      F(540, 4404, UpperFirst, 0), F(541, 4405, Default, 0), F(542, 4405, Default, 0), F(543, 4405, Default, 0),
      F(544, 4405, Default, 0), F(545, 4405, Default, 0)},
     0},
    {536, 10037, 10037, 73, 0, 13, 1,
     {F(537, 4500, Default, 0), F(538, 4501, Default, 0), F(539, 4502, UpperFirst, 0), F(540, 4503, UpperAll, 0),
      F(541, 4504, UpperAll, 0), F(542, 4505, Default, 0), F(543, 4506, Default, 0), F(544, 4511, Default, 0),
      F(545, 4512, Telephone, 0), F(546, 4507, Default, 0), F(547, 4508, Default, 0), F(548, 4509, YesNo, 0),
      F(549, 4510, Default, 0)},
     0},
    {537, 10038, 10038, 29, 0, 27, 1,
     {F(538, 4600, Telephone, 0), F(539, 4601, Default, 0), F(540, 4602, Url, 0), F(541, 4603, Default, 0),
      F(542, 4604, Default, 0), F(543, 4608, Default, 0), F(544, 4605, UpperAll, 0), F(545, 4606, UpperAll, 0),
      F(546, 4607, UpperAll, 0), F(547, 4609, UpperFirst, 0), F(548, 4609, UpperFirst, 0), F(549, 4609, UpperFirst, 0),
      F(550, 4609, UpperFirst, 0), F(551, 4610, UpperFirst, 0), F(552, 4610, UpperFirst, 0), F(553, 4610, UpperFirst, 0),
      F(554, 4610, UpperFirst, 0), F(555, 4610, UpperFirst, 0), F(556, 4610, UpperFirst, 0), F(557, 4610, UpperFirst, 0),
      F(558, 4611, UpperFirst, 0), F(559, 4611, UpperFirst, 0), F(560, 4611, UpperFirst, 0), F(561, 4611, UpperFirst, 0),
      F(562, 4611, UpperFirst, 0), F(563, 4611, UpperFirst, 0), F(564, 4611, UpperFirst, 0)},
     0},
    {538, 10039, 10039, 100, 0, 29, 1,
     {F(539, 4700, Telephone, 0), F(540, 4701, Default, 0), F(541, 4702, Default, 0), F(542, 4703, YesNo, 0),
      F(543, 4704, YesNo, 0), F(544, 4706, UpperFirst, 0), F(545, 4705, UpperFirst, 0), F(546, 4707, UpperFirst, 0),
      F(547, 4708, UpperAll, 0), F(548, 4709, UpperAll, 0), F(549, 4710, UpperAll, 0), F(550, 4711, UpperFirst, 0),
      F(551, 4711, UpperFirst, 0), F(552, 4711, UpperFirst, 0), F(553, 4711, UpperFirst, 0), F(554, 4712, UpperFirst, 0),
      F(555, 4712, UpperFirst, 0), F(556, 4712, UpperFirst, 0), F(557, 4712, UpperFirst, 0), F(558, 4712, UpperFirst, 0),
      F(559, 4712, UpperFirst, 0), F(560, 4712, UpperFirst, 0), F(561, 4713, UpperFirst, 0), F(562, 4713, UpperFirst, 0),
      F(563, 4713, UpperFirst, 0), F(564, 4713, UpperFirst, 0), F(565, 4713, UpperFirst, 0), F(566, 4713, UpperFirst, 0),
      F(567, 4713, UpperFirst, 0)},
     0},
    {539, 10040, 10040, 48, 0, 15, 2,
     {F(540, 4800, UpperFirst, 0), F(541, 4801, Default, 0), F(542, 4802, Default, 0), F(543, 4803, Default, 0),
      F(544, 4804, Default, 0), F(545, 4805, Default, 0), F(546, 4806, Default, 0), F(547, 4807, Default, 0),
      F(548, 4808, UpperFirst, 0), F(549, 4809, UpperFirst, 0), F(550, 4810, UpperFirst, 0), F(551, 4811, Default, 0),
      F(552, 4812, Default, 0), F(553, 4813, UpperFirst, 0), F(554, 4814, UpperFirst, 0)},
     0},
    {540, 10041, 10041, 67, 0, 23, 0,
     {F(541, 4900, Default, 0), F(542, 4911, Default, 0), F(543, 4902, Default, 0), F(544, 4903, Default, 0),
      F(545, 4901, Default, 0), F(546, 4904, Default, 0), F(547, 4905, Default, 0), F(548, 4906, Default, 0),
      F(549, 4909, Default, 0), F(550, 4910, Default, 0), F(551, 4907, Default, 0), F(552, 4908, Default, 0),
      F(553, 4912, Default, 0), F(554, 4921, Default, 0), F(555, 4914, Default, 0), F(556, 4913, Default, 0),
      F(557, 4918, Default, 0), F(558, 4915, Default, 0), F(559, 4916, UpperAll, 0), F(560, 4917, Default, 0),
      F(561, 4919, Default, 0), F(562, 4920, Default, 0), F(563, 4922, Url, 0)},
     0},
    {511, 10033, 10033, 81, 0, 21, 0,
     {F(512, 5008, Default, 0), F(513, 5001, Default, 0), F(514, 5018, Default, 0), F(515, 5005, Default, 0),
      F(516, 5017, Default, 0), F(517, 5003, Default, 0), F(518, 5016, Default, 0), F(519, 5010, Default, 0),
      F(520, 5009, Default, 0), F(521, 5007, Default, 0), F(522, 5004, Default, 0), F(523, 5020, Default, 0),
      F(524, 5012, Default, 0), F(525, 5014, Default, 0), F(526, 5002, Default, 0), F(527, 5015, Default, 0),
      F(528, 5019, Default, 0), F(529, 5000, Default, 0), F(530, 5013, Default, 0), F(531, 5006, Default, 0),
      F(532, 5011, Default, 0)},
     0},
    {541, 10042, 10042, 57, 0, 15, 0,
     {F(542, 4401, Url, 0), F(543, 4402, Default, 0), F(544, 4403, Default, 1), F(545, 4401, Url, 0),
      F(546, 4402, Default, 0), F(547, 4403, Default, 1), F(548, 4401, Url, 0), F(549, 4402, Default, 0),
      F(550, 4403, Default, 1), F(551, 4401, Url, 0), F(552, 4402, Default, 0), F(553, 4403, Default, 1),
      F(554, 4401, Url, 0), F(555, 4402, Default, 0), F(556, 4403, Default, 1)},
     0},
    {542, 10043, 10043, 30, 0, 40, 0,
     {F(543, 1333, UpperAll, 0), F(544, 1314, Email, 0), F(545, 1303, Telephone, 0), F(546, 1305, Telephone, 0),
      F(547, 1333, UpperAll, 0), F(548, 1314, Email, 0), F(549, 1303, Telephone, 0), F(550, 1305, Telephone, 0),
      F(551, 1333, UpperAll, 0), F(552, 1314, Email, 0), F(553, 1303, Telephone, 0), F(554, 1305, Telephone, 0),
      F(555, 1333, UpperAll, 0), F(556, 1314, Email, 0), F(557, 1303, Telephone, 0), F(558, 1305, Telephone, 0),
      F(559, 1333, UpperAll, 0), F(560, 1314, Email, 0), F(561, 1303, Telephone, 0), F(562, 1305, Telephone, 0),
      F(563, 1333, UpperAll, 0), F(564, 1314, Email, 0), F(565, 1303, Telephone, 0), F(566, 1305, Telephone, 0),
      F(567, 1333, UpperAll, 0), F(568, 1314, Email, 0), F(569, 1303, Telephone, 0), F(570, 1305, Telephone, 0),
      F(571, 1333, UpperAll, 0), F(572, 1314, Email, 0), F(573, 1303, Telephone, 0), F(574, 1305, Telephone, 0),
      F(575, 1333, UpperAll, 0), F(576, 1314, Email, 0), F(577, 1303, Telephone, 0), F(578, 1305, Telephone, 0),
      F(579, 1333, UpperAll, 0), F(580, 1314, Email, 0), F(581, 1303, Telephone, 0), F(582, 1305, Telephone, 0)},
     0},
};

// Null means that no custom types can be resolved. The atomic lets one thread replace the pointer
// while another resolves a key, without a data race on the pointer itself; it does not guard
// whatever data the resolver function reads when it is called.
std::atomic<CustomCardTypeResolver> g_customResolver{nullptr};

}  // namespace

// The second number of each row is the key of a built-in type (502, 526, 515 and 500), so a change
// to those keys in kCardTypes has to be made here too. The third equals that type's icon in three
// rows, but not in the row of 559: it has 22, while type 526 has icon 1. It is therefore a value
// of its own and can't be derived from the type.
const DefaultCategory kDefaultCategories[kDefaultCategoryCount] = {
    {558, 502, 61},
    {559, 526, 22},
    {560, 515, 5},
    {561, 500, 110},
};

// The table is declared with this same constant as its size, so the indexes 0 to count - 1 are
// exactly those for which BuiltinCardTypeAt gives a row.
uint32_t BuiltinCardTypeCount() { return kBuiltinCardTypeCount; }

// Takes a position in the listed order, not a key or an offset from 500. Index 10 gives type 510,
// index 11 gives type 512, and type 511 comes only at index 40. The pointer leads into the
// constant table, so it stays valid for the life of the program and the caller must not free it.
const CardType* BuiltinCardTypeAt(uint32_t index) {
  // An index at or past the count gives null instead of reading beyond the table. As the index is
  // unsigned, a negative number passed by a caller turns into a very large one and gives null too.
  return index < kBuiltinCardTypeCount ? &kCardTypes[index] : nullptr;
}

// Finds a built-in type by its key and returns null for an unknown one; custom types are not
// looked at, as only ResolveCardType knows about them. The returned pointer goes into the constant
// table and stays valid for as long as the program runs.
const CardType* FindCardType(uint32_t key) {
  // The rows are tried one by one because they are in chooser order: 529 stands between 524 and
  // 525, and 511 after 540. A binary search or a computed index would miss such keys. Looking for
  // 511 passes 40 rows before it matches, and an unknown key such as 543 passes the whole table.
  // The loop variable must stay a reference, since its address is what is returned; with a copy
  // the pointer would dangle.
  for (const CardType& t : kCardTypes) {
    // The first match wins. The keys 500 to 542 each occur once in the table, and a new row needs
    // a key not yet used, or it could be reached by index but never by key.
    if (t.key == key) return &t;
  }
  return nullptr;
}

// Copies a table row into the form that built-in and custom types share, so callers need not know
// where a type came from. The view has its own field list and keeps no pointer to the row;
// changing it leaves the table as it was. The second name, the reserved values and the last two
// members of each field are not carried over.
CardTypeView ViewOfCardType(const CardType& type) {
  CardTypeView v;
  v.key = type.key;
  // Only the first of the two name numbers is used. Both are equal in every row of the table, so a
  // row that gave them different values would show only the first through a view. The number does
  // not follow the key: type 511 has 10033 and type 512 has 10011.
  v.nameId = type.name;
  v.icon = type.icon;
  // Copied as stored, without the limit that is put on the field count below. In the table it runs
  // from 0 (type 504) to 5 (types 508 and 525) and is never above the row's own field count.
  v.headlineCount = type.headlineCount;
  // Marks the view as built-in. ResolveCardType sets the opposite for a view that came from the
  // resolver, so this flag tells the two sources apart once the key has been resolved.
  v.custom = false;
  // The count is limited before it serves as the loop bound, so a row that claims more than
  // kMaxCardFields fields gives a shortened list instead of an index past that limit. The longest
  // built-in row is type 542 with 40 fields. The count in a row is written by hand, so adding a
  // field to the table means raising it as well, or the new field is left out of the view.
  const uint32_t n = type.fieldCount < kMaxCardFields ? type.fieldCount : kMaxCardFields;
  // The final size is known here, so the list gets its memory once and does not grow step by step
  // in the loop.
  v.fields.reserve(n);
  // Fields keep their table order, and position i holds the key type.key + 1 + i. For type 500, i
  // = 0 gives 501 and i = 15 gives 516. Inserting a field in the middle of a row while keeping
  // that numbering would shift the keys of the fields after it.
  for (uint32_t i = 0; i < n; ++i) {
    CardTypeFieldView f;
    f.key = type.fields[i].key;
    // Labels may repeat inside one type, so a label can't identify a field. Type 526 uses 3604 for
    // its fields 531, 539, 547 and 555, and type 541 repeats 4401, 4402 and 4403 five times.
    f.labelId = type.fields[i].label;
    // Reverses the cast made by the constants at the top. The number is not checked against the
    // enum, so the result is only as good as the value in the row.
    f.kind = static_cast<FieldKind>(type.fields[i].kind);
    // Any value other than 0 counts as hidden; the table uses 0 and 1. In type 500 only field 503
    // has 1, so only that entry of its view is marked.
    f.hidden = type.fields[i].hidden != 0;
    v.fields.push_back(f);
  }
  return v;
}

// Replaces the previous resolver; there is just one, and no chain of them. Passing null turns
// custom types off again. A ResolveCardType call that has already loaded the old pointer still
// calls it after this returns, so the old function and the data it uses must outlast such calls.
void SetCustomCardTypeResolver(CustomCardTypeResolver resolver) { g_customResolver.store(resolver); }

// Returns true when the key belongs to a known type, and then fills *out if a place was given.
// Passing null for out asks only whether the type exists. On false, *out is left exactly as it
// was, so a caller can't take its content as a result and should check the return value first.
bool ResolveCardType(uint32_t key, CardTypeView* out) {
  // Key 0 is turned away before the table and the resolver are asked, so it never names a type and
  // a resolver called from here need not handle it.
  if (key == 0) return false;
  // The table comes first, so a custom type whose key lies between 500 and 542 can't be reached:
  // for key 502 the built-in row is returned and the resolver is not called. Custom types need
  // keys outside that range.
  if (const CardType* t = FindCardType(key)) {
    // The view is built only when the caller wants it, so a mere test for a built-in key costs the
    // table scan and no allocation for the field list.
    if (out) *out = ViewOfCardType(*t);
    return true;
  }
  // The pointer is loaded once into a local variable, and both the null test and the call use that
  // copy. Loading it twice would let another thread set it to null between the test and the call.
  CustomCardTypeResolver r = g_customResolver.load();
  if (r == nullptr) return false;
  // The resolver fills a local view and not *out, so one that writes some members and then returns
  // false leaves the caller's view untouched. It also means that the resolver gets a valid pointer
  // even when out is null.
  CardTypeView v;
  // The resolver runs in full also for a mere existence test, as its return value is the only sign
  // that it knows the key.
  if (!r(key, &v)) return false;
  // Set after the call, so the flag is right whatever the resolver wrote into it.
  v.custom = true;
  // The local view is no longer needed, so its field list is moved to the caller instead of being
  // copied. Whatever *out held before is replaced.
  if (out) *out = std::move(v);
  return true;
}

}  // namespace sb
