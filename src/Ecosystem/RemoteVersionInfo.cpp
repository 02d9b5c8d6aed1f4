/*
 * Maps the manifest's JSON object onto RemoteVersionInfo field by field; finish() gives the
 * outcome, to be checked before info is used.
 */
#include "Ecosystem/RemoteVersionInfo.h"

#include "Document/Codec/JsonCodec.h"

DecodeResult fromJson(const Json& json, RemoteVersionInfo& info)
{
    JsonObjectReader in(json);
    in.required("version", info.version);
    in.required("build", info.build);
    in.required("releaseNotes", info.releaseNotes);
    in.required("downloadURL", info.downloadURL);
    in.required("releaseDate", info.releaseDate);
    in.optional("minimumVersion", info.minimumVersion);
    return in.finish();
}
