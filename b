26008 0 bash
