# shellcheck shell=bash
# The installer packages: sourced by scripts/release.sh and by the release
# check. Needs wixl (package wixl) and faketime (package faketime).

# The upgrade codes, one per architecture. Never change them: Windows
# Installer knows a newer version of the same product by its upgrade code.
SG_MSI_UPGRADE_x86=318B4147-5805-4F55-BF45-71298A916692
SG_MSI_UPGRADE_x64=AB864066-4F07-41F9-8711-3B31616812CA

# A GUID made from a text: the same text always gives the same GUID (the
# form of a name-based one: version 5, RFC 4122 variant, from SHA-256).
sg_msi_guid() {
  local h
  h=$(printf '%s' "$1" | sha256sum)
  h=${h:0:32}
  local variant=$(( (16#${h:16:1} & 3) | 8 ))
  printf '%s-%s-5%s-%x%s-%s\n' "${h:0:8}" "${h:8:4}" "${h:13:3}" "$variant" "${h:17:3}" "${h:20:12}" |
    tr 'a-f' 'A-F'
}

# sg_msi <arch> <version> <commit> <epoch> <stage> <out.msi>
# Builds the package of one architecture from the files in <stage>. The
# product code comes from the architecture and the version, the package
# code also from the commit; the summary's times (which wixl takes from the
# clock) are <epoch>, the commit's time. So two builds of one commit give the
# same bytes.
sg_msi() {
  local arch=$1 version=$2 commit=$3 epoch=$4 stage=$5 out=$6
  local upgrade win64 programfiles name
  case $arch in
    x86) upgrade=$SG_MSI_UPGRADE_x86 win64=no programfiles=ProgramFilesFolder ;;
    x64) upgrade=$SG_MSI_UPGRADE_x64 win64=yes programfiles=ProgramFiles64Folder ;;
    *) echo "sg_msi: unknown architecture $arch" >&2; return 1 ;;
  esac
  local defines=(-D "Version=$version" -D "UpgradeCode=$upgrade" -D "Win64=$win64"
                 -D "ProgramFiles=$programfiles"
                 -D "ProductCode=$(sg_msi_guid "spindrel product $upgrade $version")")
  for name in Spindrel TARNET scheduler README CHANGES; do
    defines+=(-D "Guid$name=$(sg_msi_guid "spindrel component $upgrade $name")")
  done
  # The cabinet inside keeps the files' times: the commit's as well.
  touch -d "@$epoch" "$stage"/*
  rm -f "$out"
  local clock=(env TZ=UTC faketime -f "$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')")
  # wixl takes the files' names relative to the current folder.
  (cd "$stage" && "${clock[@]}" wixl -a "$arch" "${defines[@]}" -o "$out" \
     "$SG_ROOT/packaging/spindrel.wxs") || return 1
  # wixl gives the package a fresh code of its own whatever the source says:
  # the summary is written again with the derived one (msibuild sets the
  # subject, the author, the template and the code together).
  local subject template
  subject=$(msiinfo suminfo "$out" | sed -n 's/^Subject: //p')
  template=$(msiinfo suminfo "$out" | sed -n 's/^Template: //p')
  "${clock[@]}" msibuild "$out" -s "$subject" "Korvane Software" "$template" \
    "{$(sg_msi_guid "spindrel package $upgrade $version $commit")}"
}
