#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the simulated loaders are told besides the unit's options: the image
// and packs they expect, their challenge tables and their faults. Read from
// the environment when a loader starts, so the program and in-process tests
// configure them the same way:
//   VNVU_LOADER_IMAGE     firmware image the update loader must receive, byte for byte
//   VNVU_LOADER_FAULTS    fault script (see LoaderFaults)
//   VNVU_BOOT_PACKS       pack files the boot loader must receive, ':'-separated, in order
//   VNVU_CHALLENGE_TABLES the challenge tables file (default: the one shipped with the library)
namespace vu::loader {

// One rule per line or ';'-separated item:
//   silent-from=N        no answer from the Nth message of the transfer on (0-based)
//   drop-reply=N         the Nth message of the transfer is taken, but its answer is lost
//   refuse-section=S     refuse the start of section S (boot loader: pack S's header)
//   refuse-packet=K[xT]  refuse data packet K (counted over the transfer) T times (default 1; T=-1 always)
//   packet-size=N        packet size told in the hello reply (default 128; 0 is a fault)
//   short-hello          a hello reply too short to carry a packet size
//   challenge-length=L   a challenge of L bytes instead of 8
//   restart-delay=MS     unit time between the apply frame and the restart (default 100)
struct LoaderFaults {
    int silentFrom = -1;
    int dropReply = -1;
    int refuseSection = -1;
    int refusePacket = -1;
    int refuseTimes = 1;
    int packetSize = 128;
    bool shortHello = false;
    int challengeLength = 8;
    int restartDelayMs = 100;

    static std::optional<LoaderFaults> parse(const std::string& text, std::string* error = nullptr);
};

struct ChallengeTables {
    std::array<uint8_t, 128> scramble{};
    std::array<uint8_t, 64> index{};
    static std::optional<ChallengeTables> parse(const std::string& text, std::string* error = nullptr);
};

struct LoaderSettings {
    LoaderFaults faults;
    std::optional<std::vector<uint8_t>> image;      // whole image file
    std::vector<std::vector<uint8_t>> bootPacks;    // expected pack files
    std::optional<ChallengeTables> tables;
    std::string problem;                            // a setting that could not be read

    static LoaderSettings fromEnvironment();
    static std::string defaultTablesPath();
};

std::optional<std::vector<uint8_t>> readFile(const std::string& path);

}  // namespace vu::loader
