#include "platform/folder_entries.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "platform/break_signal.h"
#include "platform/coarse_clock.h"

namespace platform {
namespace {

constexpr std::size_t most_folders_kept = 8;
constexpr std::chrono::seconds longest_kept{1};

// What of a folder's status tells that its entries changed: a create, removal or
// rename in it sets its modification and change times anew.
struct FolderStatus {
  dev_t device;
  ino_t inode;
  timespec modified;
  timespec changed;
  off_t size;

  bool same_folder(const FolderStatus& other) const { return device == other.device && inode == other.inode; }
  bool operator==(const FolderStatus& other) const {
    return same_folder(other) && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec && size == other.size;
  }
};

// Whether the folder's times are sure to move at every change of its entries. Since
// Linux 6.13 these file systems give a change made after its times were read a
// finer time than any read before; elsewhere two changes within one clock tick
// (a few milliseconds) may leave the same times, and no listing is kept.
bool times_show_every_change(const std::string& folder) {
  static const bool fine_times_kernel = [] {
    utsname host;
    int major = 0, minor = 0;
    return ::uname(&host) == 0 && std::sscanf(host.release, "%d.%d", &major, &minor) == 2 &&
           (major > 6 || (major == 6 && minor >= 13));
  }();
  struct statfs info;
  if (!fine_times_kernel || ::statfs(folder.empty() ? "." : folder.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
      return true;
    default:
      return false;
  }
}

std::optional<FolderStatus> status_of(const std::string& folder) {
  struct stat st;
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return FolderStatus{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, st.st_size};
}

// A folder on a stalled file system (a network or user-space mount) may keep the run
// waiting; a break ends that wait. A listing cut short by a break is no listing:
// the break ends the run, or, while breaks wait, the folder is read again.
bool read_folder(const std::string& folder, std::vector<std::string>& names) {
  for (;;) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir && errno != EINTR) return false;
    if (dir) {
      names.clear();
      errno = 0;
      while (dirent* entry = ::readdir(dir.get())) {
        names.emplace_back(entry->d_name);
        errno = 0;
      }
      if (errno == 0) return true;
      if (errno != EINTR) return false;
    }
    poll_break();
  }
}

struct KeptFolder {
  FolderStatus status;  // as it was when `names` were last true
  std::chrono::nanoseconds read_at;
  std::vector<std::string> names;
};

class KeptFolders {
 public:
  const std::vector<std::string>* entries(const std::string& folder) {
    auto status = status_of(folder);
    if (!status) return nullptr;
    if (KeptFolder* kept = up_to_date(*status)) return &kept->names;
    // The status is taken before the folder is read, so a change during the reading
    // shows at the next use.
    KeptFolder fresh{*status, coarse_now(), {}};
    if (!read_folder(folder, fresh.names)) return nullptr;
    if (!times_show_every_change(folder)) {
      unkept_ = std::move(fresh.names);
      return &unkept_;
    }
    if (kept_.size() == most_folders_kept) kept_.erase(kept_.begin());
    kept_.push_back(std::move(fresh));
    return &kept_.back().names;
  }

  // The listing of the folder with this status, if it is still true; a listing
  // that is not is dropped.
  KeptFolder* up_to_date(const FolderStatus& status) {
    auto kept = kept_for(status);
    if (kept == kept_.end()) return nullptr;
    if (kept->status == status && coarse_now() - kept->read_at < longest_kept) return &*kept;
    kept_.erase(kept);
    return nullptr;
  }

  void take_in(const FolderStatus& status, const std::string& name, bool present) {
    auto kept = kept_for(status);
    if (kept == kept_.end()) return;
    kept->status = status;
    auto listed = std::find(kept->names.begin(), kept->names.end(), name);
    if (present && listed == kept->names.end()) kept->names.push_back(name);
    if (!present && listed != kept->names.end()) kept->names.erase(listed);
  }

 private:
  // The listing kept for this folder, whatever its times say now.
  std::vector<KeptFolder>::iterator kept_for(const FolderStatus& status) {
    return std::find_if(kept_.begin(), kept_.end(), [&](const KeptFolder& k) { return k.status.same_folder(status); });
  }

  std::vector<KeptFolder> kept_;
  std::vector<std::string> unkept_;
};

KeptFolders& kept_folders() {
  static KeptFolders kept;
  return kept;
}

}  // namespace

const std::vector<std::string>* folder_entries(const std::string& folder) { return kept_folders().entries(folder); }

EntryChange::EntryChange(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    name_ = path;
  } else {
    folder_ = slash == 0 ? "/" : path.substr(0, slash);
    name_ = path.substr(slash + 1);
  }
  auto status = status_of(folder_);
  kept_ = status && kept_folders().up_to_date(*status);
}

void EntryChange::made(bool present) {
  if (!kept_) return;
  if (auto status = status_of(folder_)) kept_folders().take_in(*status, name_, present);
}

}  // namespace platform
