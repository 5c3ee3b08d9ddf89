// SUNDRY: the maintenance program. Only wiring lives here.
int main() { return 0; }
