#include "view/installed_pictures.h"

#include "data/file_locations.h"
#include "engine/image_footprint.h"
#include "engine/tga_reader.h"
#include "files/host_path.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "transport/station.h"
#include "world/game_settings.h"
#include "world/world.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

constexpr int32_t kStationPictureKind = 10;
// The graphic set of the route pieces, bridges among them.
constexpr int32_t kRouteGraphicSet = 8;

// The kept answers (a folder record: install, kind and what is kept) for
// the sprite's kind folder in the current installation, made when first
// asked.
template <class Folder>
Folder& KeptAnswersOf(std::vector<Folder>& folders, const SpriteRef& sprite) {
    const char* kindName = TexturesTable::GetVirtualDirNameOf(sprite.set);
    const std::string_view kind = kindName ? kindName : "";
    const std::string& install = InstallPath();
    auto folder = std::find_if(folders.begin(), folders.end(),
                               [&](const Folder& f) { return f.kind == kind && f.install == install; });
    if (folder == folders.end())
        folder = folders.insert(folders.end(), Folder{install, std::string(kind), {}});
    return *folder;
}

std::string ThreeDigits(int32_t number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", number);
    return digits;
}

bool StartsFolded(std::string_view name, std::string_view prefix) {
    return name.size() >= prefix.size() && EqualsFolded(name.substr(0, prefix.size()), prefix);
}

bool EndsFolded(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() && EqualsFolded(name.substr(name.size() - suffix.size()), suffix);
}

bool IsKind(const std::string& path, plat::PathKind kind) {
    plat::PathInfo info;
    return plat::GetPathInfo(path, info) && info.kind == kind;
}

// A name standing for the number: its three digits, then the end or a
// character that is no digit ("001_pieces" stands for 1, "0012" does not).
bool NamesNumber(std::string_view name, int32_t number) {
    const std::string digits = ThreeDigits(number);
    if (!name.starts_with(digits))
        return false;
    return name.size() == digits.size() || !std::isdigit(static_cast<unsigned char>(name[digits.size()]));
}

// The file in the folder whose name begins with the prefix and ends in
// ".tga", in any letter case.
bool HoldsPicture(const std::string& folder, std::string_view prefix) {
    std::optional<std::vector<std::string>> names = ReadFolderNames(folder);
    if (!names)
        return false;
    for (const std::string& name : *names)
        if (StartsFolded(name, prefix) && EndsFolded(name, ".tga") &&
            IsKind(JoinHostPath(folder, name), plat::PathKind::File))
            return true;
    return false;
}

// What a numbered folder is looked for as, as the sprite cache looks:
// a colour's set folder rather one without pictures of its own digits, a
// number's folder beside the sets one with pictures of its number, and a
// number's folder inside a set's folder the first named for it.
enum class FolderUse { Set, Number, Inner };

std::optional<std::string> NumberFolder(const std::string& parent, int32_t number, FolderUse use) {
    std::optional<std::vector<std::string>> names = ReadFolderNames(parent);
    if (!names)
        return std::nullopt;
    std::optional<std::string> first;
    for (const std::string& name : *names) {
        if (!NamesNumber(name, number))
            continue;
        std::string path = JoinHostPath(parent, name);
        if (!IsKind(path, plat::PathKind::Folder))
            continue;
        if (use == FolderUse::Inner)
            return path;
        const bool ownPictures = HoldsPicture(path, ThreeDigits(number) + "_");
        if (use == FolderUse::Number ? ownPictures : !ownPictures)
            return path;
        if (!first)
            first = std::move(path);
    }
    return use == FolderUse::Set ? first : std::nullopt;
}

// The folder holding the sprite's pictures, or none. With anySet a set
// without a folder of its own is looked for as the sprite cache draws it:
// in set 0's folder, else in the kind's folder itself.
std::optional<std::string> PictureFolder(const std::string& installFolder, const SpriteRef& sprite,
                                         bool anySet) {
    const char* kindFolder = TexturesTable::GetVirtualDirNameOf(sprite.set);
    if (!kindFolder || !*kindFolder || sprite.number < 0 || sprite.number > 999 || sprite.colourFolder > 255)
        return std::nullopt;
    std::optional<std::string> base = ResolveHostPath(installFolder + "/" + kindFolder);
    if (!base)
        return std::nullopt;
    if (sprite.colourFolder >= 0) {
        std::optional<std::string> set = NumberFolder(*base, sprite.colourFolder, FolderUse::Set);
        if (!set && anySet)
            set = NumberFolder(*base, 0, FolderUse::Set);
        if (set)
            base = std::move(set);
        else if (!anySet)
            return std::nullopt;
    }
    if (std::optional<std::string> number = NumberFolder(
            *base, sprite.number, sprite.colourFolder >= 0 ? FolderUse::Inner : FolderUse::Number))
        base = std::move(number);
    return base;
}

// The sprite's file at the plain zoom in the folder, whose names are given:
// the first that fits.
std::optional<std::string> FindPicture(const std::string& folder, const std::vector<std::string>& names,
                                       const SpriteRef& sprite) {
    if (sprite.frame < 0 || sprite.frame > 255)
        return std::nullopt;
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "%03d_0_%02d_%02d_%02d_", int(sprite.number), int(sprite.frame),
                  int(sprite.nameFieldA < 0 ? 0 : sprite.nameFieldA & 0xFF),
                  int(sprite.nameFieldB < 0 ? 0 : sprite.nameFieldB & 0xFF));
    for (const std::string& name : names) {
        if (!StartsFolded(name, prefix) || !EndsFolded(name, ".tga"))
            continue;
        std::string path = JoinHostPath(folder, name);
        if (IsKind(path, plat::PathKind::File))
            return path;
    }
    return std::nullopt;
}

// The last folder looked in and its names: a count asks for every frame of
// one style and level in turn, and reads their folder once. A request of
// another folder (or another installation or kind folder) reads afresh.
struct RecentFolder {
    std::string install;
    std::string kindFolder;
    SpriteRef sprite;
    bool anySet = false;
    std::optional<std::string> folder;
    std::vector<std::string> names;

    bool Holds(const std::string& installFolder, const SpriteRef& wanted, bool wantedAnySet) {
        return Find(installFolder, wanted, wantedAnySet).has_value();
    }

    // The path of the sprite's file, or none.
    std::optional<std::string> Find(const std::string& installFolder, const SpriteRef& wanted,
                                    bool wantedAnySet) {
        const char* kind = TexturesTable::GetVirtualDirNameOf(wanted.set);
        const std::string wantedKind = kind ? kind : "";
        const bool same = install == installFolder && kindFolder == wantedKind && sprite.set == wanted.set &&
                          sprite.number == wanted.number && sprite.colourFolder == wanted.colourFolder &&
                          anySet == wantedAnySet;
        if (!same) {
            install = installFolder;
            kindFolder = wantedKind;
            sprite = wanted;
            anySet = wantedAnySet;
            names.clear();
            folder = PictureFolder(installFolder, wanted, wantedAnySet);
            if (folder)
                names = ReadFolderNames(*folder).value_or(std::vector<std::string>());
        }
        return folder ? FindPicture(*folder, names, wanted) : std::nullopt;
    }
};

// The footprints of the pictures read so far, by installation folder and
// sprite: a bridge is planned again for every preview.
struct KnownFootprints {
    std::map<std::pair<std::string, std::array<int32_t, 6>>, std::optional<ImagePlacement>> placements;

    std::optional<ImagePlacement> Of(RecentFolder& recent, const std::string& installFolder,
                                     const SpriteRef& sprite) {
        const std::array<int32_t, 6> key{sprite.set,          sprite.number,     sprite.frame,
                                         sprite.colourFolder, sprite.nameFieldA, sprite.nameFieldB};
        auto [at, added] = placements.try_emplace({installFolder, key});
        if (added)
            at->second = ReadPlacement(recent.Find(installFolder, sprite, false));
        return at->second;
    }

    static std::optional<ImagePlacement> ReadPlacement(const std::optional<std::string>& path) {
        std::vector<uint8_t> bytes;
        ImagePlacement placement;
        if (!path || !plat::ReadWholeFile(*path, bytes, kMaxTgaFileSize) ||
            !PlaceTga(bytes.data(), bytes.size(), placement))
            return std::nullopt;
        return placement;
    }
};

} // namespace

bool HasInstalledPicture(const std::string& installFolder, const SpriteRef& sprite) {
    RecentFolder lookup;
    return lookup.Holds(installFolder, sprite, false);
}

bool HasInstalledSetPicture(const std::string& installFolder, const SpriteRef& sprite) {
    RecentFolder lookup;
    return lookup.Holds(installFolder, sprite, true);
}

SpriteRef DecorationPicture(int32_t graphicSet, int32_t frame, int32_t rotationIndex) {
    SpriteRef sprite{kStationPictureKind, Station::kDecorationNumber, frame};
    sprite.colourFolder = graphicSet;
    sprite.nameFieldA = rotationIndex;
    sprite.nameFieldB = 0;
    return sprite;
}

void InstallPictureLookup(World& world) {
    WorldScope scope(world);
    auto recent = std::make_shared<RecentFolder>();
    // Every load counts the houses' looks again: the answers are kept, by
    // installation and kind folder, so that the folders are read once.
    // The folders are few: they are compared in place, without copying
    // their names for every question.
    using Frame = std::array<int32_t, 6>;
    struct FrameHash {
        size_t operator()(const Frame& f) const {
            uint64_t h = 0x9E3779B97F4A7C15u;
            for (const int32_t v : f)
                h = (h ^ uint32_t(v)) * 0x100000001B3u;
            return size_t(h ^ (h >> 29));
        }
    };
    // Looked up only, never walked.
    struct FrameFolder {
        std::string install, kind;
        std::unordered_map<Frame, bool, FrameHash> frames;
    };
    auto folders = std::make_shared<std::vector<FrameFolder>>();
    auto hasFrame = [recent, folders](const SpriteRef& sprite) {
        FrameFolder& folder = KeptAnswersOf(*folders, sprite);
        const auto [at, added] = folder.frames.try_emplace(
            std::array<int32_t, 6>{sprite.set, sprite.number, sprite.frame, sprite.colourFolder,
                                   sprite.nameFieldA, sprite.nameFieldB},
            false);
        if (added)
            at->second = recent->Holds(folder.install, sprite, false);
        return at->second;
    };
    world.staticServices.hasFrameFile = hasFrame;
    // The counts of a sprite's frames, kept by installation and kind folder
    // as the frames are: every load counts every house look again.
    struct CountFolder {
        std::string install, kind;
        std::map<std::array<int32_t, 6>, int32_t> counts;
    };
    auto counts = std::make_shared<std::vector<CountFolder>>();
    world.staticServices.frameFileCount = [hasFrame, counts](const SpriteRef& sprite, int32_t frames) {
        const auto [at, added] =
            KeptAnswersOf(*counts, sprite)
                .counts.try_emplace(std::array<int32_t, 6>{sprite.set, sprite.number, frames,
                                                           sprite.colourFolder, sprite.nameFieldA,
                                                           sprite.nameFieldB},
                                    0);
        if (added) {
            SpriteRef frame = sprite;
            for (frame.frame = 0; frame.frame < frames; ++frame.frame)
                at->second += hasFrame(frame) ? 1 : 0;
        }
        return at->second;
    };
    // The stations' hook finds no frames while the station's world reads
    // no pictures.
    auto decorations = std::make_shared<RecentFolder>();
    GetStationHooks(world).decorationFrameExists = [decorations](const World& stationWorld,
                                                                 int32_t graphicSet, int32_t frame) {
        if (!stationWorld.staticServices.hasFrameFile)
            return false;
        return decorations->Holds(InstallPath(), DecorationPicture(graphicSet, frame, 0), true);
    };
    auto known = std::make_shared<KnownFootprints>();
    world.staticServices.pieceExtent = [recent, known](int32_t row, int32_t frame, int32_t nameField,
                                                       bool alongX) {
        SpriteRef sprite{kRouteGraphicSet, row, frame};
        sprite.nameFieldA = nameField;
        const std::optional<ImagePlacement> placement = known->Of(*recent, InstallPath(), sprite);
        if (!placement)
            return 0;
        return alongX ? placement->footprintX : placement->footprintY;
    };
    world.staticServices.pictureFootprint = [recent, known](const SpriteRef& sprite, int32_t& width,
                                                            int32_t& height) {
        const std::optional<ImagePlacement> placement = known->Of(*recent, InstallPath(), sprite);
        if (!placement)
            return false;
        width = placement->footprintX;
        height = placement->footprintY;
        return true;
    };
}

void UninstallPictureLookup(World& world) {
    world.staticServices.hasFrameFile = nullptr;
    world.staticServices.frameFileCount = nullptr;
    world.staticServices.pieceExtent = nullptr;
    world.staticServices.pictureFootprint = nullptr;
}
