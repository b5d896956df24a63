// qor_storage.h — QorStorage, the IStorage of the compound scratch file, and its factories.
//
// Every storage of the file follows transacted rules: a storage's table reaches its parent with
// its Commit, and the root's Commit makes the whole file's state durable (it first commits every
// storage that is still open below it, so that the stored map and the stored tables always
// agree). Revert and MoveElementTo are not offered (E_NOTIMPL). All storage objects opened over
// one entry share one table, and streams share their entry, so no object works on a stale copy;
// objects whose entry was destroyed, or whose file was closed by the root's final Release,
// answer STG_E_REVERTED. Every operation holds the file's recursive mutex and returns an
// HRESULT: nothing throws out of an interface operation.
//
// Entry names: at most 31 UTF-16 units (longer names: STG_E_INVALIDNAME); compared without
// regard to ASCII letter case, a trailing blank in the given name counting as its end.
#pragma once
#include <atomic>
#include <memory>

#include "foundation/qor_string.h"
#include "foundation/storage/qor_storage_interfaces.h"
#include "foundation/storage/storage_allocator.h"

class QorStorage final : public IStorage, public Qor::IQorStorage {
 public:
  // The root mode: STGM_DELETEONRELEASE | STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_EXCLUSIVE |
  // STGM_READWRITE.
  static constexpr DWORD kRootMode = 0x4011012;

  // A root storage over an allocator (one reference).
  explicit QorStorage(std::shared_ptr<Qor::Compound::StorageAllocator> allocator);
  // A child storage over node, holding a reference to parent (one reference).
  QorStorage(QorStorage* parent, std::shared_ptr<Qor::Compound::StorageNode> node);

  // IUnknown: IUnknown, IStorage, IQorStorage. The last Release commits (STGC_OVERWRITE); when
  // a child's commit fails, its table stays changed and its parent's next Commit writes it, so
  // that Commit's result is that of its own writes. The root's last Release then closes the file
  // (the byte array is released, a temporary file is deleted).
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IStorage.
  // STGM_CREATE replaces an existing stream of that name (a storage of that name is kept);
  // without it an existing stream gives STG_E_FILEALREADYEXISTS. A 1025th entry gives
  // STG_E_INSUFFICIENTMEMORY.
  HRESULT CreateStream(const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                       IStream** stream) override;
  HRESULT OpenStream(const OLECHAR* name, void* reserved1, DWORD mode, DWORD reserved2,
                     IStream** stream) override;
  // As CreateStream for storages; failures other than the name and pointer checks give E_FAIL.
  HRESULT CreateStorage(const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                        IStorage** storage) override;
  // Failures other than STG_E_FILENOTFOUND give STG_E_INSUFFICIENTMEMORY.
  HRESULT OpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude,
                      DWORD reserved, IStorage** storage) override;
  // Copies every entry not named in excludedNames (compared by the name rule) into destination:
  // streams whole (replacing a stream of that name), storages recursively (an existing storage of
  // that name is opened and receives the class id). A non-zero id count or list gives
  // STG_E_INVALIDPARAMETER, no destination STG_E_INVALIDPOINTER, this storage or one below it
  // as destination STG_E_ACCESSDENIED; the first failure ends the copy with its code.
  HRESULT CopyTo(DWORD excludedIidCount, const IID* excludedIids, SNB excludedNames,
                 IStorage* destination) override;
  HRESULT MoveElementTo(const OLECHAR*, IStorage*, const OLECHAR*, DWORD) override;  // E_NOTIMPL
  HRESULT Commit(DWORD commitFlags) override;
  HRESULT Revert() override;  // E_NOTIMPL
  HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                       IEnumSTATSTG** enumerator) override;
  HRESULT DestroyElement(const OLECHAR* name) override;
  HRESULT RenameElement(const OLECHAR* oldName, const OLECHAR* newName) override;
  HRESULT SetElementTimes(const OLECHAR* name, const FILETIME* creation, const FILETIME* access,
                          const FILETIME* modification) override;
  HRESULT SetClass(REFCLSID classId) override;
  HRESULT SetStateBits(DWORD stateBits, DWORD mask) override;  // S_OK, nothing stored
  HRESULT Stat(STATSTG* statstg, DWORD statFlag) override;

  // IQorStorage.
  HRESULT PrivateQuery(DWORD_PTR* value, DWORD_PTR arg1, DWORD_PTR arg2) override;
  HRESULT GetLockBytes(ILockBytes** bytes) override;
  LRESULT PrivateNotify(DWORD_PTR code, DWORD_PTR arg) override;

 private:
  friend HRESULT OpenScratchStorage(ILockBytes* bytes, IStorage** storage);
  ~QorStorage();
  HRESULT Usable() const;
  HRESULT DestroyLocked(const OLECHAR* name);
  HRESULT OpenChild(const std::shared_ptr<Qor::Compound::Element>& entry, QorStorage** child);
  std::u16string Context() const;

  std::atomic<ULONG> refs_{1};
  std::shared_ptr<Qor::Compound::StorageAllocator> allocator_;
  std::shared_ptr<Qor::Compound::StorageNode> node_;
  QorStorage* parent_ = nullptr;
  bool root_ = false;
};

// Creates a compound scratch storage on a new file: with an empty path a new temporary file
// ("Qor" prefix, unpredictable name, in the platform's temporary folder), else the named path;
// the file is opened exclusively and deleted when the root storage's last reference goes (or the
// process ends). The two values are ignored. *storage (cleared first) receives the root with one
// reference. Failures: E_FAIL when the temporary folder is unusable, the HRESULT of the Win32
// error of the temporary name, the creation error carried by Qor::XLockBytesCreate, E_FAIL for
// any other exception.
HRESULT CreateScratchStorage(const Qor::String& path, DWORD reserved1, DWORD reserved2,
                             IStorage** storage);

// A new, empty compound file over an existing byte array (kept with a reference).
HRESULT CreateStorageOnLockBytes(ILockBytes* bytes, IStorage** storage);

// Opens the last committed state of a compound file held by bytes (for example the byte array
// of a root storage, obtained through IQorStorage::GetLockBytes, after that root was released).
// Damaged files give the codes of StorageAllocator::Load and nothing is opened.
HRESULT OpenScratchStorage(ILockBytes* bytes, IStorage** storage);
