#!/bin/sh
# check-instructions.sh OBJDUMP LIBRARY...
# Fails when a library built for every x86 processor of its Windows uses an
# instruction beyond SSE2: AVX and later (VEX or EVEX, ymm/zmm/mask
# registers), SSE3, SSSE3, SSE4, SSE4a, BMI, ADX, LZCNT, POPCNT, MOVBE, AES,
# CLMUL, SHA, RDRAND, CMPXCHG16B, 3DNow!. Meant for code that picks nothing
# at run time (GMP as built here); libgcrypt checks the processor before it
# uses such instructions and is not checked. The encoding f3 0f bc (rep
# bsf), which objdump shows as tzcnt, is allowed: processors without BMI
# ignore its prefix and run bsf, and compilers use it only where both give
# the same.
set -u
objdump=$1
shift
status=0
for file in "$@"; do
  found=$("$objdump" -d "$file" | awk -F'\t' '
    NF >= 3 && $1 ~ /^ *[0-9a-f]+:$/ {
      split($3, parts, " ")
      mnemonic = parts[1]
      if (mnemonic == "tzcnt" && $2 ~ /^f3 (4[0-9a-f] )?0f bc /) next
      if (mnemonic ~ /^v/ && mnemonic !~ /^ver[rw]$/ || $3 ~ /%[yz]mm|%k[0-7]/ ||
          mnemonic ~ /^(addsubp[sd]|hadd|hsub|lddqu|movddup|movs[hl]dup|fisttp|monitor|mwait)/ ||
          mnemonic ~ /^(pabs[bwd]|palignr|phadd|phsub|pmaddubsw|pmulhrsw|pshufb|psign[bwd])$/ ||
          mnemonic ~ /^(blend|dpp[sd]|extractps|insertps|movntdqa|mpsadbw|packusdw|pblend)/ ||
          mnemonic ~ /^(pcmpeqq|pcmpgtq|pcmp[ei]str|pextr[bdq]|phminposuw|pinsr[bdq]|pmaxs[bd])/ ||
          mnemonic ~ /^(pmaxu[wd]|pmins[bd]|pminu[wd]|pmov[sz]x|pmuldq|pmulld|ptest|round[ps][sd])/ ||
          mnemonic ~ /^(crc32|popcnt|lzcnt|tzcnt|andn|bextr|blsi|blsmsk|blsr|bzhi|mulx|pdep$|pext$)/ ||
          mnemonic ~ /^(rorx|sarx|shlx|shrx|adcx|adox|movbe|aes|pclmul|sha1|sha256|rdrand|rdseed)/ ||
          mnemonic ~ /^(cmpxchg16b|xgetbv|extrq|insertq|movnts[sd]|femms|pf|pi2f|pavgusb|pmulhrw)/ ||
          mnemonic ~ /^(pswapd|prefetch$|prefetchw)/) {
        print mnemonic
      }
    }' | sort | uniq -c)
  if [ -n "$found" ]; then
    echo "$file: instructions beyond SSE2:" >&2
    echo "$found" >&2
    status=1
  else
    echo "$(basename "$file"): nothing beyond SSE2"
  fi
done
exit "$status"
