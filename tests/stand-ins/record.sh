# Shared by the stand-ins: record_call NAME ARGS... appends one record to $QN_STANDIN_RECORD.
record_call() {
    local name=$1
    shift
    if [ -n "$QN_STANDIN_RECORD" ]; then
        printf '%s\0' "$name" "$#" "$@" >>"$QN_STANDIN_RECORD"
    fi
}
