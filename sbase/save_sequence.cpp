#include "sbase/save_sequence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fileutil/file_utils.h"
#include "sbase/busy_marker.h"

namespace {

// Step 6: the temporary file, opened without truncating (a save of another base of the same
// file name may hold it), then locked, waiting for that save to end, then emptied.
UniqueFd OpenTempFile(TBaseRec& Base, const SaveOptions& Options) {
  UniqueFd fd(::open(TempFN.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  int err = fd.Valid() ? 0 : errno;
  if (fd.Valid() && !LockFileWait(fd.Get(), LockKind::Exclusive)) {
    err = errno;
    fd.Reset();
  }
  if (!fd.Valid()) {
    std::string detail = TempFN;
    if (Options.TempErrorWithIoRes) detail += " IORes=" + std::to_string(err);
    ErrorLog(Base, Options.FuncName, 41, detail);
    return fd;
  }
  if (::ftruncate(fd.Get(), 0) != 0) throw IoError(Options.FuncName, TempFN, errno);
  return fd;
}

// One attempt of step 9: the new base goes beside the old one under a fixed name and is renamed
// over it, so that the base file is at every moment the old or the new base, whole.
bool ReplaceBase(const std::string& Temp, const std::string& BaseFN) {
  struct stat old {};
  if (::stat(BaseFN.c_str(), &old) != 0) return false;
  const std::string fresh = BaseFN + "_NEW";
  if (SCopyFile(Temp, fresh, false, "") != 0) return false;
  if (::chmod(fresh.c_str(), old.st_mode & 07777) != 0) return false;
  return ::rename(fresh.c_str(), BaseFN.c_str()) == 0;
}

template <class Attempt>
bool WithAttempts(int Attempts, Attempt&& Try) {
  for (int i = 0; i < Attempts; ++i) {
    if (Try()) return true;
    if (Attempts > 1) RetryPause();
  }
  return false;
}

// Steps 2 to 10; false after a reported failure. The caller releases the marker.
bool SaveUnderMarker(TBaseRec& Base, const SaveOptions& Options, SaveChange& Change) {
  const std::string& B = Base.BaseFN;
  FunctionLog(Base, 1, Options.FuncName, Options.BeginText);

  if (!ReadBase(Base)) {
    ErrorLog(Base, Options.FuncName, 4, B);
    return false;
  }
  if (!Change.Check(Base)) return false;

  const std::string folder = TempFolder();
  if (!Exists(folder)) MakeDirWithSub(folder);  // a folder that cannot be made fails the open
  TempFN = folder + FileNamePart(B) + "_TEMP";
  UniqueFd temp = OpenTempFile(Base, Options);
  if (!temp.Valid()) return false;
  {
    BaseWriter out(temp.Get(), Options.FuncName, TempFN);
    Change.Write(out, Base);
    out.Flush();
  }
  // The copy reads the temporary file under a shared lock; ours becomes shared too, which still
  // keeps out every other save that wants it.
  if (!TryLockFile(temp.Get(), LockKind::Shared)) throw IoError(Options.FuncName, TempFN, errno);

  if (!WithAttempts(Options.CopyAttempts,
                    [&] { return SCopyFile(B, B + "_BACKUP", false, "") == 0; })) {
    ErrorLog(Base, Options.FuncName, 45, B);
    return false;
  }
  if (!WithAttempts(Options.CopyAttempts, [&] { return ReplaceBase(TempFN, B); })) {
    ErrorLog(Base, Options.FuncName, 42, B);
    return false;
  }
  // The copy has read the whole file back, so a late close error could change nothing.
  temp.Reset();
  FunctionLog(Base, 2, Options.FuncName, Change.OkText());
  return true;
}

}  // namespace

std::string TempFolder() { return AppDataDir() + "Ubrel/SBASE/"; }

std::string FileNamePart(const std::string& Path) {
  const auto slash = Path.rfind('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

bool RunSaveSequence(TBaseRec& Base, const SaveOptions& Options, SaveChange& Change) {
  if (!SetBaseBusy(Base, Options.FuncName)) return false;
  bool saved;
  try {
    saved = SaveUnderMarker(Base, Options, Change);
  } catch (...) {
    ReleaseBusyMarkerQuietly(Base);
    throw;
  }
  UnSetBaseBusy(Base, Options.FuncName);
  if (saved) ReadBase(Base);
  return saved;
}

bool HasInvalidChar(std::string_view Text) {
  return Text.find_first_of(std::string_view("\r\n\x1a", 3)) != std::string_view::npos;
}

bool RefuseInvalidValues(const TBaseRec& Base, const std::string& FuncName,
                         const std::string& CatName, const TStringArray& Values,
                         std::size_t First, std::size_t Last) {
  for (std::size_t i = First; i <= Last && i < Values.size(); ++i) {
    if (HasInvalidChar(Values[i])) {
      ErrorLog(Base, FuncName, 46, CatName);
      return true;
    }
  }
  return false;
}

std::string ArrayLengthDetail(const std::string& CatName, std::size_t Length, std::int32_t Cols) {
  return CatName + ">Length(RowData)=" + std::to_string(Length) +
         "<>GetColCount+1=" + std::to_string(static_cast<std::int64_t>(Cols) + 1);
}
