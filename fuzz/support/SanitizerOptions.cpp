// AddressSanitizer's allocator keeps the memory of every size class it ever filled, and its
// quarantine of freed blocks (256 MB by default) can fill each class in turn: a decoder that makes
// pictures of many sizes in a long run drives the resident size past the 2 GB limit while its live
// heap stays small. A smaller quarantine and pages given back to the system bound that.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=32:allocator_release_to_os_interval_ms=1000";
}
