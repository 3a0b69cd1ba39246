#include "vexel_cli/immediate_exit.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace vexel_cli {

void end_process_now(int status) {
  // Standard output alone holds printed text not yet written. Standard
  // error is unbuffered, and flushing it would wait for the stream's lock,
  // which a thread writing to a reader that stopped reading (a pager left
  // waiting) holds for good.
  std::cout.flush();
  std::fflush(stdout);
  std::_Exit(status);
}

}  // namespace vexel_cli
