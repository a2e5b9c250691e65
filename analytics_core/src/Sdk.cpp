/*
 * Builds analytics records and hands their JSON text to a RecordQueue. One Sdk lives in a
 * process-wide shared pointer guarded by instanceLock: Init creates it once, Instance hands out
 * references, and Shutdown detaches it and closes its queue. The free Send functions fetch the
 * instance and call BuildRecord, which validates names and values, merges super properties for
 * track types, lifts $time and $project out of the properties and assembles the record. stateLock_
 * guards the distinct ID, login flag and super properties that Signup and MergeSuperProperties
 * change. Without an instance every free function does nothing.
 */
#include "analytics_core/Sdk.h"

#include "analytics_core/Validation.h"

#include "Diagnostics.h"

#include "Utils/Text.h"

#include <windows.h>
// RtlGenRandom (advapi32's SystemFunction036)
#include <ntsecapi.h>

#include <cstdint>
#include <iterator>
#include <random>

namespace analytics_core {

using utils::ObjectNode;
using utils::ValueNode;

namespace {

constexpr const char* kLibName = "cpp";
constexpr const char* kLibVersion = "0.9";

std::mutex instanceLock;
// Null before Init and after Shutdown; Instance copies it under instanceLock, so an Sdk stays
// alive while a caller uses it.
std::shared_ptr<Sdk> instance;

int64_t NowMilliseconds()
{
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    constexpr ULONGLONG kTicksTo1970 = 116444736000000000ULL;
    // FILETIME counts 100 ns ticks from 1601; subtracting the ticks up to 1970 and dividing by
    // 10000 gives Unix milliseconds.
    return static_cast<int64_t>((ticks.QuadPart - kTicksTo1970) / 10000);
}

// A generator per thread, seeded from the system's random source: the C
// runtime's rand() keeps its state per thread here and would repeat the same
// sequence on every thread it was never seeded on.
std::mt19937& ThreadRandom()
{
    thread_local std::mt19937 generator = [] {
        uint32_t words[8] = {};
        // Eight 32-bit words of system randomness feed seed_seq, which spreads them over the
        // generator's whole state.
        if (!RtlGenRandom(words, sizeof(words))) {
            // Never expected; time and thread still keep threads apart.
            words[0] = static_cast<uint32_t>(NowMilliseconds());
            words[1] = ::GetCurrentThreadId();
        }
        std::seed_seq seed(std::begin(words), std::end(words));
        return std::mt19937(seed);
    }();
    return generator;
}

// Nine digits: two and three random ones, then the last four of the time.
int64_t NewTrackId(int64_t nowMilliseconds)
{
    std::mt19937& random = ThreadRandom();
    // random() % 99 + 100 lies in 100..198, so its last two digits run 00..98; the second part
    // likewise gives 000..998. Draws giving 150 and 1234 with a time of 1700000000250 yield "50" +
    // "234" + "0250", so 502340250; a leading zero in the first part drops out in stoll, leaving
    // fewer than nine digits.
    const std::string first = std::to_string(random() % 99 + 100);
    const std::string second = std::to_string(random() % 999 + 1000);
    const std::string time = std::to_string(nowMilliseconds);
    const std::string digits = first.substr(first.size() - 2) + second.substr(second.size() - 3) +
                               time.substr(time.size() - std::min<size_t>(4, time.size()));
    return std::stoll(digits);
}

// The checks of step 1: property names and the types of $time and $project.
bool CheckProperties(const PropertiesNode& properties)
{
    for (const auto& [name, value] : properties.GetEntries()) {
        if (!CheckVariableName("Property Key", name)) return false;
        if (name == "$time" && value.GetKind() != ValueNode::Kind::DateTime) {
            PrintError("The property '$time' should be DateTime type.");
            return false;
        }
        if (name == "$project" && value.GetKind() != ValueNode::Kind::String) {
            PrintError("The property '$project' should be String type.");
            return false;
        }
    }
    return true;
}

std::wstring StagingPath(const std::string& dataFolder, const std::string& appName)
{
    if (dataFolder.empty()) return L"";
    std::string path = dataFolder;
    // A folder without a trailing slash or backslash gets a backslash: "C:\data" with app "App"
    // gives "C:\data\App" followed by kStagingSuffix.
    if (path.back() != '\\' && path.back() != '/') path += '\\';
    return Utils::ToWide(path + appName + Sdk::kStagingSuffix, Utils::kUtf8CodePage);
}

} // namespace

Sdk::Sdk(std::wstring stagingPath, const std::string& serverUrl, std::string distinctId, bool isLoginId)
    : distinctId_(std::move(distinctId)),
      isLoginId_(isLoginId),
      queue_(std::make_unique<RecordQueue>(std::make_unique<BatchPoster>(serverUrl), std::move(stagingPath)))
{
    // These two go into every track record unless the caller's properties or later super
    // properties replace them.
    superProperties_.PutString("$lib", kLibName);
    superProperties_.PutString("$lib_version", kLibVersion);
}

bool Sdk::Init(const std::string& dataFolder, const std::string& serverUrl, const std::string& distinctId,
               bool isLoginId, const std::string& appName)
{
    // The ID is checked before the lock; a rejected ID prints the check's message and leaves any
    // existing instance untouched.
    if (!CheckId("Distinct ID", distinctId)) return false;
    std::lock_guard<std::mutex> lock(instanceLock);
    // A second Init while an instance exists keeps the first one with its ID and server, yet still
    // returns true.
    if (!instance) {
        instance.reset(new Sdk(StagingPath(dataFolder, appName), serverUrl, distinctId, isLoginId));
    }
    return true;
}

void Sdk::Shutdown()
{
    std::shared_ptr<Sdk> ending;
    {
        std::lock_guard<std::mutex> lock(instanceLock);
        // The swap empties instance under the lock, so later Instance calls get null while Close
        // runs outside it.
        ending.swap(instance);
    }
    // Operations still running on other threads keep their own reference;
    // Close waits for a batch they have in flight.
    if (ending) ending->Queue().Close();
}

std::shared_ptr<Sdk> Sdk::Instance()
{
    std::lock_guard<std::mutex> lock(instanceLock);
    return instance;
}

void Sdk::BuildRecord(const std::string& type, const std::string& eventName, const PropertiesNode& properties,
                      const std::string& distinctId, const std::string& originalId)
{
    if (!CheckProperties(properties)) return;
    // Both "track" and "track_signup" contain "track", so both get super properties and an event
    // field; the profile types get neither.
    const bool isTrack = type.find("track") != std::string::npos;
    if (type == "track" && !CheckVariableName("Event Name", eventName)) return;
    if (type == "track_signup" && !CheckId("Original ID", originalId)) return;

    PropertiesNode merged;
    std::string recordDistinctId = distinctId;
    bool isLoginId = false;
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        // The super properties are copied under stateLock_; the caller's properties merged after
        // them win on equal names.
        if (isTrack) merged = superProperties_;
        // An empty distinctId falls back to the stored one; Signup passes the login ID instead.
        if (recordDistinctId.empty()) recordDistinctId = distinctId_;
        isLoginId = isLoginId_;
    }
    merged.MergeFrom(properties);

    const int64_t now = NowMilliseconds();
    int64_t time = now;
    if (const ValueNode* given = merged.Find("$time")) {
        // The DateTime's seconds and milliseconds become one millisecond time, so 1700000000 and
        // 250 give 1700000000250; the key then leaves the properties.
        time = given->AsDateTime().seconds * 1000 + given->AsDateTime().milliseconds;
        merged.Remove("$time");
    }
    std::string project;
    if (const ValueNode* given = merged.Find("$project")) {
        project = given->AsString();
        merged.Remove("$project");
    }
    if (isLoginId) merged.PutBool("$is_login_id", true);

    ObjectNode lib;
    lib.Set("$lib", ValueNode::MakeString(kLibName));
    lib.Set("$lib_method", ValueNode::MakeString("code"));
    lib.Set("$lib_version", ValueNode::MakeString(kLibVersion));

    // ObjectNode orders keys by bytes, so the JSON comes out sorted whatever the order of these
    // Set calls.
    ObjectNode record;
    record.Set("_track_id", ValueNode::MakeInt(NewTrackId(now)));
    record.Set("distinct_id", ValueNode::MakeString(recordDistinctId));
    if (isTrack) record.Set("event", ValueNode::MakeString(eventName));
    record.Set("lib", ValueNode::MakeObject(lib));
    if (type == "track_signup") record.Set("original_id", ValueNode::MakeString(originalId));
    if (!project.empty()) record.Set("project", ValueNode::MakeString(project));
    record.Set("properties", ValueNode::MakeObject(merged));
    record.Set("time", ValueNode::MakeInt(time));
    record.Set("type", ValueNode::MakeString(type));
    queue_->Add(record.ToJson());
}

void Sdk::Signup(const std::string& loginId)
{
    if (!CheckId("Distinct ID", loginId)) return;
    std::string originalId;
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        originalId = distinctId_;
    }
    // The record goes out under the login ID with the old ID as original_id; isLoginId_ is still
    // read as it was, so a first signup record carries no $is_login_id.
    BuildRecord("track_signup", "$SignUp", PropertiesNode(), loginId, originalId);
    // Only after the record is queued do later records use the login ID and the login flag.
    std::lock_guard<std::mutex> lock(stateLock_);
    distinctId_ = loginId;
    isLoginId_ = true;
}

void Sdk::MergeSuperProperties(const PropertiesNode& properties)
{
    std::lock_guard<std::mutex> lock(stateLock_);
    superProperties_.MergeFrom(properties);
}

namespace {

void Build(const std::string& type, const std::string& eventName, const PropertiesNode& properties)
{
    // The copied shared pointer keeps the Sdk alive for the call even if Shutdown runs meanwhile.
    if (std::shared_ptr<Sdk> sdk = Sdk::Instance()) sdk->BuildRecord(type, eventName, properties);
}

template <typename Put>
void BuildOne(const std::string& type, Put put)
{
    PropertiesNode properties;
    put(properties);
    Build(type, "", properties);
}

} // namespace

void SendTrack(const std::string& eventName, const PropertiesNode& properties)
{
    Build("track", eventName, properties);
}

void SendTrack(const std::string& eventName)
{
    Build("track", eventName, PropertiesNode());
}

void SendTrackWithInstallSource(const std::string& eventName, const PropertiesNode& properties)
{
    PropertiesNode withSource;
    // The empty value goes in first and the caller's properties are merged over it, so a given
    // $ios_install_source replaces it.
    withSource.PutString("$ios_install_source", "");
    withSource.MergeFrom(properties);
    Build("track", eventName, withSource);
}

void SendTrackSignup(const std::string& loginId)
{
    if (std::shared_ptr<Sdk> sdk = Sdk::Instance()) sdk->Signup(loginId);
}

void SendProfileSet(const PropertiesNode& properties)
{
    Build("profile_set", "", properties);
}

void SendProfileSet(const std::string& name, const std::string& value)
{
    BuildOne("profile_set", [&](PropertiesNode& p) { p.PutString(name, value); });
}

void SendProfileSet(const std::string& name, int value)
{
    BuildOne("profile_set", [&](PropertiesNode& p) { p.PutInt(name, value); });
}

void SendProfileSet(const std::string& name, double value)
{
    BuildOne("profile_set", [&](PropertiesNode& p) { p.PutDouble(name, value); });
}

void SendProfileSetOnce(const PropertiesNode& properties)
{
    Build("profile_set_once", "", properties);
}

void SendProfileSetOnce(const std::string& name, const std::string& value)
{
    BuildOne("profile_set_once", [&](PropertiesNode& p) { p.PutString(name, value); });
}

void SendProfileSetOnce(const std::string& name, int value)
{
    BuildOne("profile_set_once", [&](PropertiesNode& p) { p.PutInt(name, value); });
}

void SendProfileSetOnce(const std::string& name, double value)
{
    BuildOne("profile_set_once", [&](PropertiesNode& p) { p.PutDouble(name, value); });
}

void SendProfileIncrement(const PropertiesNode& properties)
{
    Build("profile_increment", "", properties);
}

void SendProfileIncrement(const std::string& name, int value)
{
    BuildOne("profile_increment", [&](PropertiesNode& p) { p.PutInt(name, value); });
}

void SendProfileAppend(const std::string& name, const std::string& value)
{
    // The single value becomes a one-item list.
    BuildOne("profile_append", [&](PropertiesNode& p) { p.PutList(name, {value}); });
}

void MergeSuperProperties(const PropertiesNode& properties)
{
    if (std::shared_ptr<Sdk> sdk = Sdk::Instance()) sdk->MergeSuperProperties(properties);
}

bool FlushBatch()
{
    std::shared_ptr<Sdk> sdk = Sdk::Instance();
    // Without an instance there is nothing to flush, and that is reported as false.
    return sdk && sdk->Queue().FlushBatch();
}

bool FlushUntilEmpty()
{
    std::shared_ptr<Sdk> sdk = Sdk::Instance();
    return sdk && sdk->Queue().FlushUntilEmpty();
}

} // namespace analytics_core
