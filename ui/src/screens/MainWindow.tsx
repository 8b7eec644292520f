import './MainWindow.css';

export function MainWindow() {
  return (
    <main className="main-window">
      <h1 className="main-window__title">Kelvo Flow</h1>
    </main>
  );
}
