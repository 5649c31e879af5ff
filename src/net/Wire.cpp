// Wire.cpp - verification, value conversion and pose quantisation of the service's messages.
#include "net/Wire.h"

#include <cmath>
#include <cstring>

namespace eng {

// Turns codes into text, checks and reads received FlatBuffers messages, writes values into new
// ones, packs poses and validates text. A received buffer passes verify or verifyPoses first; only
// then may its fields go to the read helpers, which copy them into the program's own containers.
// Writer's methods do the reverse into its shared builder, so their offsets belong to the message
// being built. packPose and poseRotation share one bit layout and one scale and must change
// together.
const char* toString(JoinCode c) {
    switch (c) {
        case JoinCode::None: return "none";
        case JoinCode::GameFull: return "the room is full";
        case JoinCode::GameClosed: return "the room is closed";
        case JoinCode::GameDoesNotExist: return "no such room";
        case JoinCode::WrongPassword: return "wrong password";
        case JoinCode::GameAlreadyExists: return "a room of that name exists";
        case JoinCode::InvalidName: return "invalid room name";
        case JoinCode::InvalidOptions: return "invalid room options";
        case JoinCode::ServerRoomLimit: return "the server hosts as many rooms as it may";
        case JoinCode::AlreadyInRoom: return "already in a room";
        case JoinCode::NotConnected: return "not connected";
        case JoinCode::Busy: return "another room request is on its way";
    }
    return "unknown";
}

const char* toString(RefusalCode c) {
    switch (c) {
        case RefusalCode::NotInRoom: return "not in a room";
        case RefusalCode::NotMasterClient: return "only the master client may do this";
        case RefusalCode::NotYourPlayer: return "a player may write only its own properties";
        case RefusalCode::OverLimit: return "over a limit";
        case RefusalCode::RateLimited: return "too many messages";
        case RefusalCode::UnknownObject: return "no such networked object";
        case RefusalCode::NotOwner: return "the object belongs to another player";
        case RefusalCode::Malformed: return "malformed message";
        case RefusalCode::NotAllowed: return "not allowed";
        case RefusalCode::RaceNotPlausible: return "not a plausible race";
    }
    return "unknown";
}

const char* toString(DisconnectCause c) {
    switch (c) {
        case DisconnectCause::None: return "None";
        case DisconnectCause::DisconnectByClientLogic: return "DisconnectByClientLogic";
        case DisconnectCause::ServerUnreachable: return "ServerUnreachable";
        case DisconnectCause::InvalidAddress: return "InvalidAddress";
        case DisconnectCause::Timeout: return "Timeout";
        case DisconnectCause::ProtocolMismatch: return "ProtocolMismatch";
        case DisconnectCause::GameVersionMismatch: return "GameVersionMismatch";
        case DisconnectCause::RegionNotServed: return "RegionNotServed";
        case DisconnectCause::ServerFull: return "ServerFull";
        case DisconnectCause::DisconnectByServerLogic: return "DisconnectByServerLogic";
        case DisconnectCause::IdleTimeout: return "IdleTimeout";
        case DisconnectCause::ServerShutdown: return "ServerShutdown";
        case DisconnectCause::EmbeddedServerFailed: return "EmbeddedServerFailed";
        case DisconnectCause::InvalidNickname: return "InvalidNickname";
    }
    return "Unknown";
}

}  // namespace eng

namespace busnet {

// ---------------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------------
const wire::Envelope* verify(const uint8_t* data, size_t size, size_t maxBytes) {
    // The identifier lies in bytes 4 to 7, behind the root offset, and its test does not know the
    // buffer's length. Fewer than 8 bytes must therefore be turned away first.
    if (!data || size < 8 || size > maxBytes) return nullptr;
    if (!wire::EnvelopeBufferHasIdentifier(data)) return nullptr;
    // Depth 16 and 4096 tables are far above any real message (a room of ten players with
    // their properties is about 400 tables) and far below what could cost real time.
    fb::Verifier v(data, size, 16, 4096);
    if (!wire::VerifyEnvelopeBuffer(v)) return nullptr;
    const wire::Envelope* env = wire::GetEnvelope(data);
    // An absent union can pass the verifier, so this test spares callers a null message.
    if (!env->message() || env->message_type() == wire::Message::NONE) return nullptr;
    return env;
}

const wire::PoseFrame* verifyPoses(const uint8_t* data, size_t size, size_t maxBytes) {
    if (!data || size < 8 || size > maxBytes) return nullptr;
    if (!wire::PoseFrameBufferHasIdentifier(data)) return nullptr;
    // A pose frame is one table with a vector of structs, and structs do not count as tables, so
    // much tighter limits than an envelope's are enough.
    fb::Verifier v(data, size, 4, 16);
    if (!wire::VerifyPoseFrameBuffer(v)) return nullptr;
    return wire::GetPoseFrame(data);
}

bool readProperties(const fb::Vector<fb::Offset<wire::Property>>* v, const Limits& limits, PropertyMap& out, std::string& why) {
    out.clear();
    // An absent vector means no properties and is not an error.
    if (!v) return true;
    // The count is checked before anything is copied. Repeated keys count towards it one by one,
    // although they end up as one entry in the map.
    if (int(v->size()) > limits.propertiesPerTarget) {
        why = "more than " + std::to_string(limits.propertiesPerTarget) + " properties";
        return false;
    }
    for (const wire::Property* p : *v) {
        if (!p || !p->key() || !p->value()) { why = "a property without key or value"; return false; }
        if (p->key()->size() == 0 || int(p->key()->size()) > limits.propertyKeyBytes) {
            why = "a property key that is empty or longer than " + std::to_string(limits.propertyKeyBytes) + " bytes";
            return false;
        }
        // An empty value is accepted, unlike an empty key.
        if (int(p->value()->size()) > limits.propertyValueBytes) {
            why = "a property value longer than " + std::to_string(limits.propertyValueBytes) + " bytes";
            return false;
        }
        out[std::string(str(p->key()))] = std::string(str(p->value()));  // a repeated key: the last wins
    }
    return true;
}

bool readArgs(const fb::Vector<fb::Offset<wire::Arg>>* v, const Limits& limits, NetArgs& out, std::string& why) {
    out.clear();
    if (!v) return true;
    if (int(v->size()) > limits.callArgs) {
        why = "more than " + std::to_string(limits.callArgs) + " arguments";
        return false;
    }
    for (const wire::Arg* a : *v) {
        if (!a) { why = "an empty argument"; return false; }
        switch (a->kind()) {
            case wire::ArgKind::Bool: out.emplace_back(a->b()); break;
            case wire::ArgKind::Int: out.emplace_back(int32_t(a->i())); break;
            case wire::ArgKind::Float:
                // NaN and infinity are well-formed floats to the verifier, so they have to be
                // refused here.
                if (!std::isfinite(a->f())) { why = "a number that is not finite"; return false; }
                out.emplace_back(a->f());
                break;
            case wire::ArgKind::Text:
                // str() turns an absent string into an empty view, so a text argument without its
                // text is read as "" and not refused.
                if (int(str(a->s()).size()) > limits.callTextBytes) {
                    why = "a text argument longer than " + std::to_string(limits.callTextBytes) + " bytes";
                    return false;
                }
                out.emplace_back(std::string(str(a->s())));
                break;
            default: why = "an argument of unknown kind"; return false;
        }
    }
    return true;
}

// Entries without a key are skipped and a missing value becomes an empty string. Nothing is
// reported to the caller.
void readPropertiesUnchecked(const fb::Vector<fb::Offset<wire::Property>>* v, PropertyMap& out) {
    out.clear();
    if (!v) return;
    for (const wire::Property* p : *v) if (p && p->key()) out[std::string(str(p->key()))] = std::string(str(p->value()));
}

void readArgsUnchecked(const fb::Vector<fb::Offset<wire::Arg>>* v, NetArgs& out) {
    out.clear();
    if (!v) return;
    for (const wire::Arg* a : *v) {
        if (!a) continue;
        switch (a->kind()) {
            case wire::ArgKind::Bool: out.emplace_back(a->b()); break;
            case wire::ArgKind::Int: out.emplace_back(int32_t(a->i())); break;
            case wire::ArgKind::Float: out.emplace_back(a->f()); break;
            // An unknown kind is kept as text, possibly empty, so the arguments after it keep
            // their positions.
            default: out.emplace_back(std::string(str(a->s()))); break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------------
fb::Offset<fb::Vector<fb::Offset<wire::Property>>> Writer::properties(const PropertyMap& m) {
    // FlatBuffers cannot nest builds: each string and table must be complete before the vector
    // that refers to them is started, so the offsets are collected first.
    std::vector<fb::Offset<wire::Property>> items;
    items.reserve(m.size());
    for (auto& [k, v] : m) items.push_back(wire::CreateProperty(fbb_, fbb_.CreateString(k), fbb_.CreateString(v)));
    return fbb_.CreateVector(items);
}

fb::Offset<fb::Vector<fb::Offset<wire::Arg>>> Writer::args(const NetArgs& a) {
    std::vector<fb::Offset<wire::Arg>> items;
    items.reserve(a.size());
    for (const NetValue& v : a) {
        fb::Offset<fb::String> s;
        // The string has to be written before ArgBuilder opens its table, because no other object
        // may be created while a table is open.
        if (auto* t = std::get_if<std::string>(&v)) s = fbb_.CreateString(*t);
        wire::ArgBuilder b(fbb_);
        // The case numbers follow the order of NetValue's alternatives: bool, int32_t, float, then
        // text. If that order changes, std::get throws here.
        switch (v.index()) {
            case 0: b.add_kind(wire::ArgKind::Bool); b.add_b(std::get<bool>(v)); break;
            case 1: b.add_kind(wire::ArgKind::Int); b.add_i(std::get<int32_t>(v)); break;
            case 2: b.add_kind(wire::ArgKind::Float); b.add_f(std::get<float>(v)); break;
            default: b.add_kind(wire::ArgKind::Text); b.add_s(s); break;
        }
        items.push_back(b.Finish());
    }
    return fbb_.CreateVector(items);
}

// ---------------------------------------------------------------------------------------------
// Poses
// ---------------------------------------------------------------------------------------------
namespace {
// Scales ±1/√2 to ±511. With 511 added, a component becomes 0 to 1022, which fits ten bits.
constexpr float kRotScale = 511.0f / 0.70710678f;  // the three smaller components lie in ±1/√2

// Rounds to whole centimetres: 1.234 m becomes 123. NaN and infinity become 0, and values out of
// range stop at ±2147483647, since converting them to int32_t directly would be undefined.
int32_t toCentimetres(float metres) {
    double cm = std::nearbyint(double(metres) * 100.0);
    if (!std::isfinite(cm)) return 0;
    if (cm > 2147483647.0) return INT32_MAX;
    if (cm < -2147483647.0) return -INT32_MAX;
    return int32_t(cm);
}
}  // namespace

wire::Pose packPose(uint16_t view, eng::Vec3 p, eng::Quat q, uint16_t time) {
    float c[4] = {q.x, q.y, q.z, q.w};
    float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
    // Written as a negated comparison so that a NaN length is caught too. A quaternion that is
    // near zero or not finite is sent as the identity.
    if (!(len > 1e-6f) || !std::isfinite(len)) { c[0] = c[1] = c[2] = 0; c[3] = 1; len = 1; }
    int largest = 0;
    for (int i = 0; i < 4; ++i) {
        c[i] /= len;
        // Both sides are already divided by `len`, as `largest` never runs ahead of `i`. On a tie
        // the lower index stays.
        if (std::fabs(c[i]) > std::fabs(c[largest])) largest = i;
    }
    // The largest component is not sent and poseRotation rebuilds it as a positive root, so the
    // whole quaternion is flipped when that component is negative.
    float sign = c[largest] < 0 ? -1.0f : 1.0f;  // q and -q are the same rotation
    // The top two bits name the component left out; the other three follow in x, y, z, w order at
    // shifts 20, 10 and 0. The identity leaves out w (index 3) and stores 511 three times, giving
    // 0xDFF7FDFF.
    uint32_t bits = uint32_t(largest) << 30;
    int shift = 20;
    for (int i = 0; i < 4; ++i) {
        if (i == largest) continue;
        float v = std::clamp(c[i] * sign, -0.70710678f, 0.70710678f);
        uint32_t qv = uint32_t(int(std::lround(v * kRotScale)) + 511) & 0x3FF;
        bits |= qv << shift;
        shift -= 10;
    }
    return wire::Pose(toCentimetres(p.x), toCentimetres(p.y), toCentimetres(p.z), bits, view, time);
}

// Undoes toCentimetres: 123 becomes 1.23 m. The division is done in double and narrowed to float
// only at the end.
eng::Vec3 posePosition(const wire::Pose& p) {
    return {float(p.x() / 100.0), float(p.y() / 100.0), float(p.z() / 100.0)};
}

// Reads the fields in the order packPose wrote them, skipping the index in the top two bits. For
// the identity, each 511 becomes 0 and the missing w comes back as 1.
eng::Quat poseRotation(const wire::Pose& p) {
    uint32_t bits = p.rot();
    int largest = int(bits >> 30);
    float c[4];
    float sum = 0;
    int shift = 20;
    for (int i = 0; i < 4; ++i) {
        if (i == largest) continue;
        int qv = int((bits >> shift) & 0x3FF) - 511;
        c[i] = float(qv) / kRotScale;
        sum += c[i] * c[i];
        shift -= 10;
    }
    // A unit quaternion's squares add up to 1, which gives the missing component. Received bits
    // may exceed that: three fields of 1022 sum to about 1.5, and without the max the root would
    // be NaN.
    c[largest] = std::sqrt(std::max(0.0f, 1.0f - sum));
    return {c[0], c[1], c[2], c[3]};
}

// ---------------------------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------------------------
int utf8Chars(std::string_view s) {
    // Empty text gives 0, not -1, so a caller that needs some text must test for that separately.
    int chars = 0;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        size_t n;
        // The lead byte gives the sequence's length and its first payload bits. A stray
        // continuation byte (0x80 to 0xBF) fits none of the patterns and makes the text invalid.
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; n = 4; }
        else return -1;
        // Must come before the loop below, which would otherwise read past the end of a cut-off
        // sequence.
        if (i + n > s.size()) return -1;
        for (size_t k = 1; k < n; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return -1;
            // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9, one
            // character from two bytes.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // overlong forms, surrogates and values past Unicode are not text
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return -1;
        // Tabs and line breaks fall under this as well as NUL and DEL.
        if (cp < 0x20 || cp == 0x7F) return -1;
        i += n;
        ++chars;
    }
    return chars;
}

// Only these four ASCII characters count as blank; a no-break space, for instance, makes the text
// not blank.
bool isBlank(std::string_view s) {
    for (char c : s) if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

}  // namespace busnet
