#include "platform/folder_entries.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace platform {
namespace {

constexpr std::uint32_t entry_changes = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::size_t most_folders_kept = 8;

// A file system that only this kernel changes, so its notices are complete.
bool is_local(const std::string& folder) {
  struct statfs info;
  if (::statfs(folder.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x794C7630:  // overlay
      return true;
    default:
      return false;
  }
}

bool read_folder(const std::string& folder, std::vector<std::string>& names) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return false;
  names.clear();
  while (dirent* entry = ::readdir(dir.get())) names.emplace_back(entry->d_name);
  return true;
}

struct KeptFolder {
  int watch;
  std::vector<std::string> names;
};

class KeptFolders {
 public:
  const std::vector<std::string>* entries(const std::string& folder);

 private:
  const std::vector<std::string>* read_unkept(const std::string& folder) {
    return read_folder(folder, unkept_) ? &unkept_ : nullptr;
  }
  KeptFolder* find(int watch) {
    auto kept = std::find_if(kept_.begin(), kept_.end(), [&](const KeptFolder& k) { return k.watch == watch; });
    return kept == kept_.end() ? nullptr : &*kept;
  }
  void forget(int watch) {
    std::erase_if(kept_, [&](const KeptFolder& k) { return k.watch == watch; });
  }
  void stop_watching(int watch) {
    forget(watch);
    ::inotify_rm_watch(notices_, watch);
  }
  void take_notices();
  void take_notice(const inotify_event& notice);

  bool started_ = false;
  int notices_ = -1;
  std::vector<KeptFolder> kept_;
  std::vector<std::string> unkept_;
};

const std::vector<std::string>* KeptFolders::entries(const std::string& folder) {
  if (!started_) {
    started_ = true;
    notices_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  }
  if (notices_ < 0) return read_unkept(folder);
  take_notices();
  // The watch is set before the folder is read, so no change can fall between them;
  // one folder always gets the same watch, however its path is spelled.
  const int watch = ::inotify_add_watch(notices_, folder.c_str(), entry_changes | IN_ONLYDIR);
  if (watch < 0) return read_unkept(folder);
  if (KeptFolder* kept = find(watch)) return &kept->names;
  if (!is_local(folder)) {
    ::inotify_rm_watch(notices_, watch);
    return read_unkept(folder);
  }
  if (kept_.size() == most_folders_kept) stop_watching(kept_.front().watch);
  KeptFolder fresh{watch, {}};
  if (!read_folder(folder, fresh.names)) {
    ::inotify_rm_watch(notices_, watch);
    return nullptr;
  }
  kept_.push_back(std::move(fresh));
  // Changes made while the folder was read are taken in again: adding a name that
  // is listed or removing one that is not changes nothing.
  take_notices();
  if (KeptFolder* kept = find(watch)) return &kept->names;
  return read_unkept(folder);
}

void KeptFolders::take_notices() {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(notices_, buffer, sizeof buffer);
    if (got <= 0) return;  // none waiting
    for (const char* at = buffer; at < buffer + got;) {
      const auto* notice = reinterpret_cast<const inotify_event*>(at);
      take_notice(*notice);
      at += sizeof(inotify_event) + notice->len;
    }
  }
}

void KeptFolders::take_notice(const inotify_event& notice) {
  if (notice.mask & IN_Q_OVERFLOW) {  // notices were lost: every listing is read again
    while (!kept_.empty()) stop_watching(kept_.front().watch);
    return;
  }
  KeptFolder* kept = find(notice.wd);
  if (!kept) return;
  if (notice.mask & IN_IGNORED) {  // the folder went away, or its file system
    forget(notice.wd);
    return;
  }
  if (notice.len == 0) return;
  const std::string name(notice.name);
  auto& names = kept->names;
  if (notice.mask & (IN_CREATE | IN_MOVED_TO)) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  } else if (notice.mask & (IN_DELETE | IN_MOVED_FROM)) {
    std::erase(names, name);
  }
}

}  // namespace

const std::vector<std::string>* folder_entries(const std::string& folder) {
  static KeptFolders kept;
  return kept.entries(folder.empty() ? "." : folder);
}

}  // namespace platform
