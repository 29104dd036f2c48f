// A CLI slice file, ASCII or binary, read into layers whose polylines are
// measured as a host does (area, length, orientation). Platform errors and
// the standard conversion and length errors of malformed numbers and
// counts are the reader's documented refusals.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "FuzzSupport.h"
#include "Mfg_AM_Shared_CliSliceReader.h"
#include "quorv/Error.h"

using namespace TVX::Mfg::AM::Shared;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = Fuzz::ScratchOfProcess().Write("slice.cli", data, size);
    try {
        const std::unique_ptr<ISliceReader> reader = CreateCliReader(path);
        const LayerVector layers = reader->Read(CONTOUR_TYPE::POLYLINES);
        for (const auto& layer : layers) {
            for (IPolyline* pPolyline : layer->GetPolylines()) {
                pPolyline->GetArea();
                pPolyline->GetLength();
                if (pPolyline->IsClosed()) pPolyline->IsClockwise();
            }
        }
    } catch (const TVX::Error::Exception&) {
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    } catch (const std::length_error&) {
    }
    return 0;
}
