// read_toolpath, write_wza and build: toolpath files of every family read
// through their file objects, each layer's sequences and points handed out
// as they are asked for, the points as views of the library's storage.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Arrays.h"
#include "Bindings.h"
#include "FilePath.h"
#include "LibraryCall.h"
#include "Text.h"
#include "Mfg_AM_Shared_FileHandler.h"
#include "Mfg_AM_Shared_FileKind.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "Mfg_AM_Shared_LayerLoading.h"
#include "Mfg_AM_Shared_MwBuildProcessor.h"
#include "Mfg_AM_Shared_MwPathFile.h"
#include "Mfg_AM_Shared_Toolpath3MF.h"
#include "Mfg_AM_Shared_Toolpath3MFX.h"
#include "Mfg_AM_Shared_ToolpathSummary.h"
#include "Mfg_AM_Shared_Utils.h"
#include "Mfg_AM_Shared_WzaFromToolpath.h"
#include "quorv/Error.h"
#include "tessmw/Kit.h"

namespace TVX::Mfg::AM::Shared::Python {

namespace {

// The code given to ERROR_raise throughout this file. The docstrings below quote the number, so
// the two have to change together.
constexpr int kToolpathError = 4300113;

// Points hands an array of Point3 to NumPy as a flat run of doubles, 24 bytes per row. Padding or
// a further member would shift every row after the first, so the build stops here instead.
static_assert(sizeof(TVX::Math::Point3) == 3 * sizeof(double), "points must be three packed doubles");

/// One toolpath file and the lock every library call on it takes; shared by
/// each Python object and array that hands out a part of it.
struct ToolpathFile {
    // Owns the layers, sequences and points that the structs below refer to with raw pointers. It
    // is set once, in NewToolpathFile, and must not be replaced while a Layer, Sequence or array
    // may exist.
    std::unique_ptr<IToolpathFile> file;
    /// "wza", "tp3mf", "tp3mfx" or "kit".
    std::string kind;
    // The bytes from FilePathOf, not text. They turn into a Python string only through
    // FilePathText, which brings back names the file system encoding cannot decode.
    std::string path;
    // A thread must not block on it while it holds the GIL, because the holder may need the GIL to
    // finish. LockedLibraryCall and Locked both see to that; lock it through them. The kind and
    // path are set before the object is shared and are read without it.
    std::mutex mutex;
};
using FilePtr = std::shared_ptr<ToolpathFile>;

struct Toolpath {
    FilePtr file;
};

// A raw pointer into the file's toolpath, valid as long as file is held. Sequences and Load work
// through it on the shared object, so a load made through one Layer shows in every other Layer of
// the same height.
struct Layer {
    FilePtr file;
    IToolPathLayer* layer;
};

// Holds the file itself, not the Layer it came from, so a sequence and its point array stay usable
// after the script has dropped both the layer and the toolpath.
struct Sequence {
    FilePtr file;
    IToolPathSequence* sequence;
};

/// A copy of one profile's values, in the units of the file.
struct Profile {
    // Plain numbers without a link to the file, so reading them needs no lock and they outlive the
    // toolpath.
    double speed;
    double power;
    double diameter;
};

/// Runs call under the file's lock without the GIL (see CallLibrary).
template <class Call>
auto LockedLibraryCall(ToolpathFile& file, Call&& call) -> decltype(call())
{
    // CallLibrary lets the GIL go before the lock is taken, and the lock ends before the GIL is
    // taken back, so the two are not waited for crosswise. The call runs without the GIL and must
    // not create, copy or drop a Python object; use Locked for that.
    return CallLibrary([&file, &call]() -> decltype(call()) {
        std::lock_guard<std::mutex> lock(file.mutex);
        return call();
    });
}

/// The name of a kind the library tells by content: "wza", "tp3mf", "tp3mfx",
/// "kit", "cli", "model" (a 3MF build package) or "unknown".
std::string NameOfKind(FileKind kind)
{
    // There is no default label, so a compiler that checks switches over enums can point out a
    // kind added later. Until it has a case, such a kind ends as "unknown".
    switch (kind) {
    case FileKind::Wza: return "wza";
    case FileKind::Toolpath3mf: return "tp3mf";
    case FileKind::Toolpath3mfx: return "tp3mfx";
    case FileKind::KitFile: return "kit";
    case FileKind::Cli: return "cli";
    case FileKind::BuildPackage3mf: return "model";
    case FileKind::Unknown: break;
    }
    return "unknown";
}

/// The toolpath family a file belongs to, told by its content. A zip that
/// is no toolpath-extension package goes to the 3MF toolpath reader, which
/// names the part it misses.
std::string KindOfContent(const std::string& path)
{
    // Tested first so that a missing or unreadable file is reported as one that cannot be opened,
    // not as one of a wrong kind. The stream is a temporary and is closed again before the
    // detection opens the file.
    if (!std::ifstream(path, std::ios::binary)) {
        ERROR_raise(__FILE__, __LINE__, kToolpathError, "Cannot open toolpath file %s", path.c_str());
    }
    const std::string kind = NameOfKind(DetectFileKind(path));
    if (kind == "model") return "tp3mf";
    // Both are refused here, though KindOfFile reports them as plain answers: a CLI slice file is
    // recognised but has no reader in CreateFileOfKind. What passes is one of the four names that
    // function tells apart.
    if (kind == "cli" || kind == "unknown") {
        ERROR_raise(__FILE__, __LINE__, kToolpathError,
                    "%s is neither a WZA job, nor a 3MF toolpath, nor a toolpath-extension package, nor a kit file",
                    path.c_str());
    }
    return kind;
}

/// What read_toolpath lets a toolpath-extension package's reader drop.
struct ExtensionOptions {
    // Both are off by default, so a package holding something the toolpath cannot express raises
    // an error instead of losing it silently. Build passes these defaults.
    bool bIgnoreModifiers = false;
    bool bIgnoreLasers = false;
};

// Returns an object the caller owns; NewToolpathFile puts it into a unique_ptr at once. The result
// may be null, which is checked there and not here.
IToolpathFile* CreateFileOfKind(const std::string& kind, const ExtensionOptions& extension)
{
    if (kind == "wza") return CreateTrumpfWzaFile();
    if (kind == "kit") return CreateMwPathFile();
    if (kind == "tp3mfx") {
        IToolpathFile* pFile = CreateToolpath3MFXFile();
        // The options have to be set before ReadFile runs, as they steer what the reader drops.
        // The cast of a null pointer gives null, so a failed creation skips this block and reaches
        // the caller's check.
        if (auto* pOptions = dynamic_cast<IToolpathFile3MFX*>(pFile)) {
            pOptions->SetIgnoreModifiers(extension.bIgnoreModifiers);
            pOptions->SetIgnoreLasers(extension.bIgnoreLasers);
        }
        return pFile;
    }
    // Reached for "tp3mf", the one name from KindOfContent not handled above. A new family needs
    // its own branch, or its files would go to this reader.
    return CreateMaterialisePath3MF();
}

/// Reads the file; with bLoad every layer's points too. Without the GIL.
void ReadInto(ToolpathFile& toolpath, const std::string& path, bool bLoad)
{
    toolpath.file->ReadFile(path, bLoad);
    // Without bLoad the layers are left as ReadFile made them, and Load fetches the points of one
    // layer later on.
    if (!bLoad) return;
    for (IToolPathLayer* pLayer : toolpath.file->GetPath()->GetLayers()) {
        // The layer list may hold null entries; they are passed over here as they are in Layers.
        if (pLayer) LoadWholeLayer(*toolpath.file, *pLayer);
    }
}

FilePtr NewToolpathFile(const std::string& kind, const std::string& path, const ExtensionOptions& extension)
{
    auto toolpath = std::make_shared<ToolpathFile>();
    toolpath->kind = kind;
    toolpath->path = path;
    toolpath->file.reset(CreateFileOfKind(kind, extension));
    // Creation reports failure as null. Thrown as bad_alloc, it reaches Python as tessshared.Error
    // with code 0 and the text "out of memory".
    if (!toolpath->file) throw std::bad_alloc();
    return toolpath;
}

Toolpath ReadToolpathAt(const std::string& path, bool bLoad, const ExtensionOptions& extension)
{
    // Needs no file lock, because the shared object does not exist yet. An unreadable or
    // unsuitable file raises here, before a reader is created.
    const std::string kind = CallLibrary([&path] { return KindOfContent(path); });
    FilePtr toolpath = NewToolpathFile(kind, path, extension);
    // If the read throws, toolpath is the last owner and frees the half-read file, so Python never
    // sees a Toolpath whose reading failed.
    LockedLibraryCall(*toolpath, [&] { ReadInto(*toolpath, path, bLoad); });
    return Toolpath{toolpath};
}

/// The job name is the path's file name without its extension; a WZA job
/// keeps its own header. The layers are loaded in place, so that arrays
/// already handed out stay valid.
void WriteWza(const Toolpath& toolpath, const py::object& pathObject)
{
    const std::string path = FilePathOf(pathObject);
    // Writing takes the source file's lock, since it may load layers of the toolpath it reads
    // from. Other calls on that toolpath wait meanwhile, but other Python threads run on.
    LockedLibraryCall(*toolpath.file, [&] {
        WriteWzaFromToolpath(*toolpath.file->file, FileHandler::GetFileNameWithoutExt(path), path);
    });
}

/// Hands the package to a kit processor made for FOLDER/OutputFile.bin (the
/// folder made when missing), as a host does, and returns that path.
std::string BuildKitFile(const std::string& package, const std::string& folder)
{
    // The folder comes first because the processor is created for a file inside it.
    Utils::CreateDirectoryA(folder);
    const TVX::UString binFile = Utils::ComposeFilePathName(folder, "OutputFile.bin");
    MW::ILibrary* pLibrary = GetMWLibrary();
    if (!pLibrary) ERROR_raise(__FILE__, __LINE__, kToolpathError, "The toolpath kit libtessmw is not available");
    // Held by a unique_ptr, so the processor is destroyed when this function is left, also when
    // ProcessBuildTray3MF throws. Build opens the result only after the return, when the processor
    // no longer exists.
    const std::unique_ptr<MW::IBuildProcessor> processor = pLibrary->CreateBuildProcessor(binFile);
    if (!processor) {
        ERROR_raise(__FILE__, __LINE__, kToolpathError, "The toolpath kit made no build processor for %s",
                    binFile.str().c_str());
    }
    ProcessBuildTray3MF(processor.get(), package, binFile);
    return binFile.str();
}

Toolpath ReadToolpath(const py::object& path, bool bLoad, bool bIgnoreModifiers, bool bIgnoreLasers)
{
    return ReadToolpathAt(FilePathOf(path), bLoad, {bIgnoreModifiers, bIgnoreLasers});
}

// Gives each kind its own name, including "cli", "model" and "unknown", where KindOfContent would
// raise or turn "model" into "tp3mf". It is for asking, not for choosing a reader.
std::string KindOfFile(const py::object& path)
{
    const std::string filePath = FilePathOf(path);
    return CallLibrary([&filePath] { return NameOfKind(DetectFileKind(filePath)); });
}

Toolpath Build(const py::object& packageObject, const py::object& folderObject)
{
    const std::string package = FilePathOf(packageObject);
    const std::string folder = FilePathOf(folderObject);
    // Both paths are already C++ strings, as the whole kit run happens without the GIL. Its
    // contract reports are issued before the reading starts.
    const std::string binFile = CallLibrary([&] { return BuildKitFile(package, folder); });
    // The kit's file goes through the same detection as a file named by the user. It is loaded in
    // full, so the points are there without a call of load().
    return ReadToolpathAt(binFile, true, {});
}

py::list Profiles(const Toolpath& toolpath)
{
    py::list profiles;
    // Locked rather than LockedLibraryCall, because the loop creates Python objects and needs the
    // GIL. The values are only read from memory, so holding it is brief.
    Locked(toolpath.file->mutex, [&] {
        for (const IToolPathProfile* pProfile : toolpath.file->file->GetPath()->GetProfiles()) {
            if (!pProfile) {
                // A missing profile keeps its place as None. With the profiles A, null and C, a
                // sequence that uses C names position 2; leaving the gap out would move C to 1.
                profiles.append(py::none());
                continue;
            }
            profiles.append(Profile{pProfile->GetSpeed(), pProfile->GetLaserPower(), pProfile->GetDiameter()});
        }
    });
    return profiles;
}

/// The lines list gives of a toolpath-extension package; empty for the
/// other families.
py::list DroppedBy(const Toolpath& toolpath, TVX::vector<std::string> (IToolpathFile3MFX::*list)() const)
{
    // Stays empty when the cast below fails, which is how the other families get an empty list
    // rather than an error. The argument list picks the getter, so the three callers share one
    // lock and one decoding.
    py::list dropped;
    Locked(toolpath.file->mutex, [&] {
        const auto* pOptions = dynamic_cast<const IToolpathFile3MFX*>(toolpath.file->file.get());
        if (!pOptions) return;
        for (const std::string& line : (pOptions->*list)()) dropped.append(TextOf(line));
    });
    return dropped;
}

/// What the read dropped of a toolpath-extension package's profiles; empty
/// for the other families.
py::list DroppedModifiers(const Toolpath& toolpath)
{
    return DroppedBy(toolpath, &IToolpathFile3MFX::GetDroppedModifiers);
}

/// What the reads so far dropped of a toolpath-extension package's laser
/// assignment; grows as layers are loaded.
py::list DroppedLasers(const Toolpath& toolpath)
{
    return DroppedBy(toolpath, &IToolpathFile3MFX::GetDroppedLasers);
}

/// What a toolpath-extension package holds that the toolpath cannot, one
/// line per kind; grows as layers are loaded.
py::list NotCarried(const Toolpath& toolpath)
{
    return DroppedBy(toolpath, &IToolpathFile3MFX::GetNotCarried);
}

py::list MetaData(const Toolpath& toolpath)
{
    py::list records;
    Locked(toolpath.file->mutex, [&] {
        for (IToolPathMetaData* pRecord : toolpath.file->file->GetPath()->GetMetaData()) {
            // Made for a null record too: the empty list holds the record's place, so that the
            // number from Sequence.metadata still finds the right entry.
            py::list strings;
            if (pRecord) {
                for (const std::string& typeString : pRecord->GetTypeStrings()) strings.append(TextOf(typeString));
            }
            records.append(strings);
        }
    });
    return records;
}

std::vector<Layer> Layers(const Toolpath& toolpath)
{
    std::vector<Layer> layers;
    Locked(toolpath.file->mutex, [&] {
        for (IToolPathLayer* pLayer : toolpath.file->file->GetPath()->GetLayers()) {
            // Null layers are left out here, so a position in the Python list need not follow from
            // the layer's own index. Use Layer.index to tell which layer it is.
            if (pLayer) layers.push_back(Layer{toolpath.file, pLayer});
        }
    });
    return layers;
}

std::vector<Sequence> Sequences(const Layer& layer)
{
    ToolpathFile& file = *layer.file;
    return LockedLibraryCall(file, [&] {
        // Has to come before GetSequences, because some readers make a layer's sequences only on
        // demand and the list could otherwise be incomplete. It runs without the GIL, as it may
        // have to read the file.
        LoadLayerSequences(*file.file, *layer.layer);
        // A C++ vector, not a py::list, since the GIL is not held here; pybind11 turns it into a
        // list after the return. Copying the shared file pointer into each entry touches no Python
        // object.
        std::vector<Sequence> sequences;
        for (IToolPathSequence* pSequence : layer.layer->GetSequences()) {
            if (pSequence) sequences.push_back(Sequence{layer.file, pSequence});
        }
        return sequences;
    });
}

bool IsLoaded(const Layer& layer)
{
    ToolpathFile& file = *layer.file;
    return LockedLibraryCall(file, [&] {
        // The sequences are made first, so that the question below is put to a layer that has
        // them. Asking for loaded can therefore read from the file, but it does not call for the
        // points.
        LoadLayerSequences(*file.file, *layer.layer);
        return !HasPointsOnDisk(*layer.layer);
    });
}

void Load(const Layer& layer)
{
    // Fills the layer that the other objects already point to, so existing Sequence objects see
    // the new points. An array taken before the load keeps its shape (0, 3); ask the sequence for
    // points again.
    LockedLibraryCall(*layer.file, [&] { LoadWholeLayer(*layer.file->file, *layer.layer); });
}

py::object ProfileIndex(const Sequence& sequence)
{
    // The return type is spelled out because the branches give py::int_ and py::none, from which a
    // lambda cannot deduce one type.
    return Locked(sequence.file->mutex, [&]() -> py::object {
        std::uint64_t nProfile = 0;
        IToolPathProfile* pProfile = sequence.sequence->GetProfile();
        // None covers two cases: the sequence has no profile, or it has one that the toolpath's
        // list does not contain.
        if (pProfile && sequence.file->file->GetPath()->GetProfileIndex(pProfile, nProfile)) return py::int_(nProfile);
        return py::none();
    });
}

/// The sequence object itself is the array's base: it keeps the file alive.
py::array Points(const py::object& self)
{
    // A reference into the Python object, valid because the caller holds self for the whole call.
    // Taking self as an object, not as a Sequence, is what makes it available as the array's base
    // below.
    const Sequence& sequence = self.cast<const Sequence&>();
    return Locked(sequence.file->mutex, [&] {
        IToolPathSequence& points = *sequence.sequence;
        // Counts as zero while the points are not loaded, even if the sequence knows how many it
        // has; GetPoint is then not called at all.
        const std::uint64_t nPoints = points.IsLoaded3DPoints() ? points.GetNumber3DPoints() : 0;
        const TVX::Math::Point3* pFirst = nPoints > 0 ? points.GetPoint(0) : nullptr;
        // No copy is made: five points become the shape (5, 3) over 15 doubles in a row, starting
        // at the first x. The view relies on the points lying one after another and staying where
        // they are, so loading must not move points that are already there.
        return ViewOf<double, 2>(pFirst ? &pFirst->x : nullptr, {static_cast<py::ssize_t>(nPoints), 3}, self);
    });
}

/// A time or length the toolpath cannot give (-1) is None.
py::object KnownOrNone(double value) { return value >= 0.0 ? py::object(py::float_(value)) : py::none(); }

// Zero is a known time and stays 0.0. The test for at least zero also turns a NaN into None.
py::object TimeOf(double seconds) { return KnownOrNone(seconds); }

/// The values, or as many Nones when they are not there.
py::list ValuesOrNones(bool bPresent, std::initializer_list<double> values)
{
    py::list list;
    for (const double value : values) list.append(bPresent ? py::object(py::float_(value)) : py::none());
    return list;
}

/// The inspector's summary object as a dict.
py::dict DictOf(const ToolpathSummary& summary)
{
    // Runs with the GIL but without the file's lock, since the summary is a C++ value of its own
    // by now and no longer refers to the toolpath.
    py::dict dict;
    dict["kind"] = "summary";
    dict["layers"] = summary.layers;
    dict["sequences"] = summary.sequences;
    dict["vectors"] = summary.vectors;
    dict["points"] = summary.points;
    // The list has two entries in either case, so a script can unpack it without a test: [None,
    // None] when no z is known.
    dict["z"] = ValuesOrNones(summary.bHasZ, {summary.zMin, summary.zMax});
    // The order is both minima, then both maxima: a box from (0, 1) to (10, 20) gives [0.0, 1.0,
    // 10.0, 20.0].
    dict["box"] = ValuesOrNones(summary.bHasBox, {summary.xMin, summary.yMin, summary.xMax, summary.yMax});
    py::list profiles;
    for (const ProfileSummary& profile : summary.profiles) {
        py::dict entry;
        // The profile's number is carried in the entry, so a reader of the dict need not rely on
        // its place in this list.
        entry["index"] = profile.index;
        entry["speed"] = profile.speed;
        entry["power"] = profile.power;
        entry["marked_length"] = profile.markedLength;
        entry["jump_length"] = profile.jumpLength;
        entry["exposure_time"] = TimeOf(profile.exposureTime);
        profiles.append(entry);
    }
    dict["profiles"] = profiles;
    py::list layerTimes;
    // An unknown time is kept as None and not skipped, so the entries stay in step with the
    // summary's own list.
    for (const double time : summary.layerTimes) layerTimes.append(TimeOf(time));
    dict["layer_times"] = layerTimes;
    py::list layerJumpLengths;
    for (const double length : summary.layerJumpLengths) layerJumpLengths.append(KnownOrNone(length));
    dict["layer_jump_lengths"] = layerJumpLengths;
    dict["exposure_time"] = TimeOf(summary.exposureTime);
    dict["jump_length"] = KnownOrNone(summary.jumpLength);
    return dict;
}

/// The whole toolpath's figures; layers without points are loaded for them
/// one at a time and unloaded again (no array refers to their points).
py::dict Summary(const Toolpath& toolpath)
{
    // The costly part runs without the GIL and under the lock for its whole length. The lock
    // matters here, because layers are loaded and unloaded on the way and another call must not
    // meet them halfway.
    return DictOf(LockedLibraryCall(*toolpath.file, [&] { return SummarizeToolpathFile(*toolpath.file->file); }));
}

/// A getter of one value of a sequence, read under its file's lock.
template <class Get>
auto SequenceFact(Get get)
{
    // get is captured by value, as the getter outlives this function inside the bound class. It
    // should return a plain value: the lock has ended by the time pybind11 converts the result, so
    // a pointer or reference into the sequence would be read unprotected.
    return [get](const Sequence& s) { return Locked(s.file->mutex, [&] { return get(*s.sequence); }); };
}

template <class Get>
auto LayerFact(Get get)
{
    // The counterpart of SequenceFact for layers. It asks only what the layer object already holds
    // and neither makes sequences nor loads points, so reading index or z stays cheap.
    return [get](const Layer& l) { return Locked(l.file->mutex, [&] { return get(*l.layer); }); };
}

py::str Describe(const Toolpath& toolpath)
{
    IToolPath& path = *toolpath.file->file->GetPath();
    const std::size_t nLayers = Locked(toolpath.file->mutex, [&] { return path.GetLayers().size(); });
    // The path is shown as Python's repr, with quotes and escapes, for example
    // <tessshared.Toolpath wza 'part.wza', 12 layers>. Only the layer count had to be read under
    // the lock.
    return py::str("<tessshared.Toolpath {} {!r}, {} layers>")
        .format(toolpath.file->kind, FilePathText(toolpath.file->path), nLayers);
}

void BindClasses(py::module_& module)
{
    // The classes are registered from the inside out, as pybind11 writes signatures when a member
    // is defined: Layer.sequences can name Sequence, and Toolpath.layers can name Layer, only if
    // those are known already.
    py::class_<Profile>(module, "Profile", "The laser settings of one exposure, in the units of its file.")
        .def_readonly("speed", &Profile::speed)
        .def_readonly("power", &Profile::power)
        .def_readonly("diameter", &Profile::diameter)
        .def("__repr__", [](const Profile& p) {
            // Python's own float repr gives the shortest text that reads back as the same number,
            // so 0.1 shows as 0.1 and small values are not cut to a fixed number of decimals.
            return "Profile(speed=" + py::repr(py::float_(p.speed)).cast<std::string>() +
                   ", power=" + py::repr(py::float_(p.power)).cast<std::string>() +
                   ", diameter=" + py::repr(py::float_(p.diameter)).cast<std::string>() + ")";
        });

    // The single facts go through SequenceFact, while profile and points have functions of their
    // own: one has to look into the toolpath's list, the other needs the Python object as the
    // array's base.
    py::class_<Sequence>(module, "Sequence", "One run of scan vectors with one profile and one kind.")
        .def_property_readonly("profile", &ProfileIndex,
                               "The position of its profile in the toolpath's profiles; None without one.")
        .def_property_readonly("metadata",
                               SequenceFact([](const IToolPathSequence& s) { return GetMetaDataIndex(&s); }),
                               "The position of its record in the toolpath's metadata.")
        .def_property_readonly("continuous", SequenceFact([](const IToolPathSequence& s) { return !s.IsVectorMode(); }),
                               "True for one continuous line, False for a point pair per vector.")
        .def_property_readonly("vectors", SequenceFact([](const IToolPathSequence& s) { return s.GetNumberVectors(); }),
                               "The number of vectors, loaded or not.")
        .def_property_readonly("points", &Points,
                               "The loaded points, a read-only (N, 3) float64 array in the job's length unit "
                               "(millimetres, or inches for an inch job); (0, 3) while not loaded.");

    // The plain facts keep the GIL, while sequences, loaded and load go through LockedLibraryCall,
    // as they may have to read from the file.
    py::class_<Layer>(module, "Layer", "One build height of a toolpath.")
        .def_property_readonly("index", LayerFact([](const IToolPathLayer& l) { return l.GetIndex(); }), "1-based.")
        .def_property_readonly("z", LayerFact([](const IToolPathLayer& l) { return l.GetZ(); }))
        .def_property_readonly("thickness", LayerFact([](const IToolPathLayer& l) { return l.GetThickness(); }))
        .def_property_readonly("sequences", &Sequences,
                               "The layer's sequences, made here by readers that make them on demand.")
        .def_property_readonly("loaded", &IsLoaded, "True when every sequence with vectors holds its points.")
        .def("load", &Load, "Loads the points of the sequences that have none yet (for read_toolpath(load=False)).");

    // The lists are built anew at each access, so a script that loops over layers by position
    // should fetch the list once instead of reading the property in each step.
    py::class_<Toolpath>(module, "Toolpath", "A toolpath read from a file, with its layers, profiles and metadata.")
        .def_property_readonly("kind", [](const Toolpath& t) { return t.file->kind; }, "\"wza\", \"tp3mf\", \"tp3mfx\" or \"kit\".")
        .def_property_readonly("path", [](const Toolpath& t) { return FilePathText(t.file->path); })
        .def_property_readonly("metric",
                               [](const Toolpath& t) { return t.file->file->GetPath()->UseMetricUnitSystem(); },
                               "True for millimetres, False for inches.")
        .def_property_readonly("profiles", &Profiles, "The profiles the sequences name by position.")
        .def_property_readonly("metadata", &MetaData, "Per record, its type strings (\"border\", \"hatching\", ...).")
        .def_property_readonly("layers", &Layers, "The layers in file order.")
        .def_property_readonly("dropped_modifiers", &DroppedModifiers,
                               "What read_toolpath(ignore_modifiers=True) dropped of a toolpath-extension "
                               "package's profiles, one string per modifier; empty otherwise.")
        .def_property_readonly("dropped_lasers", &DroppedLasers,
                               "What read_toolpath(ignore_lasers=True) dropped of a toolpath-extension package's "
                               "laser assignment: \"profile 'NAME': laser L\" per profile, then \"PART: N segments "
                               "on laser L\" per layer part read so far and laser (it grows as layers are loaded); "
                               "empty otherwise.")
        .def_property_readonly("not_carried", &NotCarried,
                               "What a toolpath-extension package holds that the toolpath cannot (laser sources, "
                               "toolpath data, layer data, tags, time predictions, vendor attributes, jumpspeed, "
                               "laserfocus, wait times, profiles without laserpower, ...), one \"WHAT: N UNITS\" "
                               "line per kind; the layers' counts grow as layers are loaded. Empty otherwise.")
        .def("__repr__", &Describe);
}

} // namespace

void BindToolpath(py::module_& module)
{
    // Comes before the functions, whose signatures and results need the Toolpath class to be
    // registered.
    BindClasses(module);
    module.def("read_toolpath", &ReadToolpath, py::arg("path"), py::arg("load") = true,
               py::arg("ignore_modifiers") = false, py::arg("ignore_lasers") = false,
               "Reads a WZA job, a 3MF toolpath package, a toolpath-extension package (.build.3mf) or a "
               "toolpath kit file, told apart by content. With load=True every layer's points are read; with "
               "load=False a layer's load() reads them. A toolpath-extension package whose profiles carry "
               "modifiers raises Error (4300113) naming profile and attribute; with ignore_modifiers=True their "
               "base values are read instead and .dropped_modifiers lists what was dropped. One whose profiles or "
               "segments use another laser than its default raises Error (4300113) naming them (a segment when "
               "its layer is loaded), since the toolpath holds no laser; with ignore_lasers=True their laser "
               "assignment is dropped and .dropped_lasers lists it.");
    // Gives nothing back to Python. The toolpath passed in stays usable, but layers that were not
    // loaded before may be afterwards.
    module.def("write_wza", &WriteWza, py::arg("toolpath"), py::arg("path"),
               "Writes any toolpath as a WZA job file; the file appears whole or not at all. A WZA job keeps its "
               "header; another toolpath gets the job name of path's stem, header value 1, the writer's default "
               "notes and machine, its own unit system and the smallest rise between layers as slice height, "
               "with empty layers in the gaps. Raises Error (4300113) when the layers do not stand at whole "
               "multiples of one slice height.");
    module.def("summary", &Summary, py::arg("toolpath"),
               "The toolpath's figures as the inspector's summary gives them: counts, the z range and x/y box, "
               "per profile its marked and jump lengths and exposure time, each layer's time and jump length, "
               "the job's jump length (seconds; None where the toolpath gives none). A jump runs from a vector's "
               "end to the next vector's start within a layer, across its sequences, and counts for the profile "
               "of the vector it leads to. Lengths in the toolpath's unit.");
    module.def("_kind_of_content", &KindOfFile, py::arg("path"),
               "What the file at path holds, told by content as the tools tell it: \"wza\", \"tp3mf\", "
               "\"tp3mfx\", \"kit\", \"cli\", \"model\" (a 3MF build package) or \"unknown\".");
    // The toolpath returned is that of the kit file, so its kind and path describe OutputFile.bin
    // in the folder and not the package passed in.
    module.def("build", &Build, py::arg("path_3mf"), py::arg("folder"),
               "Hands the mesh objects of a 3MF build package to the toolpath kit, which saves its kit file "
               "folder/OutputFile.bin, and reads that file back as read_toolpath does.");
}

} // namespace TVX::Mfg::AM::Shared::Python
