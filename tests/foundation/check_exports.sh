#!/usr/bin/env bash
# The shared library exports the host's functions and nothing of the
# platform stand-ins or of its own internals.
set -euo pipefail
lib="$1"
symbols=$(nm -D --defined-only -C "$lib")
fail=0
for wanted in \
  'FileHandler::DeleteDirectory' 'FileHandler::ExtractFileToDir' 'FileHandler::GetDateModified' \
  'FileHandler::GetFileNameWithoutExt' 'FileHandler::GetFilesFromDirectory' 'FileHandler::GetParentDirectory' \
  'Utils::ComposeFilePathName' 'Utils::CreateDirectoryA' 'Utils::DynamicLoadFunction' \
  'Utils::GetAPIAddress' 'Utils::LoadDll' \
  'MfgAM_Keep3MFWhilePrinting::IsEnabled' 'MfgAM_VantricBP::IsEnabled' \
  'MFGAM_KEEP3MFWHILEPRINTING_NAME' 'MFGAM_VANTRICBP_NAME' 'DetectFileKind'; do
  if ! grep -qF "$wanted" <<<"$symbols"; then echo "missing export: $wanted"; fail=1; fi
done
for unwanted in 'DBC::' 'CaptureError' 'ExtractZipEntry' 'AddUniqueFileName' 'ReadNextDirectoryEntry' \
  'CppMemory' 'ERROR_raise' 'CFI_' 'ZipFile' 'LDR_' 'Package::'; do
  if grep -F "$unwanted" <<<"$symbols" | grep -qv ' U '; then echo "unexpected export: $unwanted"; fail=1; fi
done
exit $fail
